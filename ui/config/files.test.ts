import { accepts, baseName, EDITOR_FILE_TYPES, exportJson, exportName, parseSettingsText, readDroneFile, readSettingsFile, SHARE_FILE_TYPES, type FileValues } from "./files";

const ok = (r: FileValues) => {
  if (!r.ok) throw new Error("expected values, got " + r.problem.key);
  return r;
};
const problem = (r: FileValues) => (r.ok ? null : r.problem);

describe("which files are taken", () => {
  it.each([
    ["night.json", true, true],
    ["NIGHT.YAML", true, true],
    ["night.yml", true, true],
    ["corvel.cfg", true, true],
    ["pack.kestrum", true, false],
    ["notes.txt", false, false],
    ["json", false, false],
    [".cfg", false, false],
  ])("%s: editor %s, share %s", (name, editor, share) => {
    expect(accepts(EDITOR_FILE_TYPES, name)).toBe(editor);
    expect(accepts(SHARE_FILE_TYPES, name)).toBe(share);
  });

  it.each([
    ["night survey.yaml", "night survey"],
    ["a.b.json", "a.b"],
    ["noext", "noext"],
  ])("names a configuration after %s", (file, name) => {
    expect(baseName(file)).toBe(name);
  });
});

describe("good files", () => {
  it.each([
    ["flat JSON", "a.json", '{"camera.profile": "KURBAS640", "zoom.maximal": "4.0", "camera.fisheye": true, "camera.framerate": 25}', {
      "camera.profile": "KURBAS640", "zoom.maximal": "4.0", "camera.fisheye": "1", "camera.framerate": "25",
    }],
    ["flat YAML keeps numbers as written", "a.yaml", "zoom.maximal: 3.0\ncamera.fisheye: on\nwifi.ssid:\n", {
      "zoom.maximal": "3.0", "camera.fisheye": "1", "wifi.ssid": "",
    }],
    ["YAML with one level of groups", "a.yml", "camera:\n  profile: IMX477-BIG\n  rotation: 180\nflight:\n  fly_up_speed_profile: \"0:1.2, 4:2.0\"\n", {
      "camera.profile": "IMX477-BIG", "camera.rotation": "180", "flight.fly_up_speed_profile": "0:1.2, 4:2.0",
    }],
    ["the drone's own file", "a.cfg", '# corvel local settings\r\ncamera.profile=OV5647-160\nwifi.ssid="Field base"\nzoom.middle = 2.0\nnot a line\nzoom.middle=2.5\n', {
      "camera.profile": "OV5647-160", "wifi.ssid": "Field base", "zoom.middle": "2.5",
    }],
    ["a byte-order mark is not part of the first key", "a.json", '\uFEFF{"zoom.middle": "2"}', { "zoom.middle": "2" }],
  ])("%s", (_name, file, text, values) => {
    expect(ok(parseSettingsText(file, text.replace(/^\uFEFF/, ""))).values).toEqual(values);
  });

  it("lists unknown and held-back keys and leaves them out", () => {
    const r = ok(parseSettingsText("a.json", '{"zoom.middle": "2", "video.label": "Main", "manage.serial": "SN-1", "manage.uuid.old": "x"}'));
    expect(r.values).toEqual({ "zoom.middle": "2" });
    expect(r.unknown).toEqual(["video.label"]);
    expect(r.held).toEqual(["manage.serial", "manage.uuid.old"]);
  });

  it("takes keys the fleet's drones have", () => {
    const r = ok(parseSettingsText("a.cfg", "video.label=Main\nzz.unknown=1\n", (k) => k === "video.label"));
    expect(r.values).toEqual({ "video.label": "Main" });
    expect(r.unknown).toEqual(["zz.unknown"]);
  });

  it("takes a .kestrum file by name only", () => {
    expect(parseSettingsText("x.kestrum", "\u0000binary")).toEqual({ ok: true, values: {}, unknown: [], held: [], nameOnly: true });
  });

  it("reads what it exports", () => {
    const settings = { "zoom.middle": "2", "video.label": "Main camera", "camera.profile": "KURBAS256", "manage.hash": "x" };
    const text = exportJson(settings);
    expect(Object.keys(JSON.parse(text))).toEqual(["camera.profile", "zoom.middle", "video.label"]);
    expect(ok(parseSettingsText("x.json", text, () => true)).values).toEqual({ "camera.profile": "KURBAS256", "zoom.middle": "2", "video.label": "Main camera" });
  });

  it.each([
    ["Night survey", "Night survey.json"],
    ["a/b:c", "a-b-c.json"],
    ["  ", "configuration.json"],
  ])("exports %j as %j", (name, file) => {
    expect(exportName(name)).toBe(file);
  });
});

describe("bad files say why", () => {
  it.each([
    ["broken JSON", "a.json", '{"zoom.middle": ', "cfgFileBadJson"],
    ["a JSON list", "a.json", '["zoom.middle"]', "cfgFileNotMapping"],
    ["a JSON object value", "a.json", '{"zoom.middle": {"x": 1}}', "cfgFileBadValue"],
    ["a number field that is not a number", "a.json", '{"camera.framerate": "fast"}', "cfgFileBadValue"],
    ["an on/off field that is neither", "a.yaml", "camera.fisheye: maybe\n", "cfgFileBadValue"],
    ["a table cell that is not a number", "a.cfg", "flight.fly_up_speed_profile=0:1.2, x:2\n", "cfgFileBadValue"],
    ["broken YAML", "a.yaml", "camera: [1\n", "cfgFileBadYaml"],
    ["a YAML key twice", "a.yaml", "zoom.middle: 1\nzoom.middle: 2\n", "cfgFileBadYaml"],
    ["YAML nested two levels", "a.yaml", "camera:\n  profile:\n    name: x\n", "cfgFileTooDeep"],
    ["a YAML list", "a.yml", "- a\n- b\n", "cfgFileNotMapping"],
    ["empty YAML", "a.yaml", "\n# nothing\n", "cfgFileEmpty"],
    ["a file without settings", "a.cfg", "# only a comment\n\n", "cfgFileEmpty"],
    ["an empty JSON object", "a.json", "{}", "cfgFileEmpty"],
    ["another type", "a.txt", "zoom.middle=2", "cfgFileWrongType"],
  ])("%s", (_name, file, text, key) => {
    expect(problem(parseSettingsText(file, text))?.key).toBe(key);
  });

  it("names the key and value a drone cannot take", () => {
    expect(problem(parseSettingsText("a.json", '{"camera.framerate": "fast"}'))).toEqual({ key: "cfgFileBadValue", vars: { key: "camera.framerate", value: "fast" } });
  });

  const file = (name: string, bytes: Uint8Array | string, size?: number) => {
    const data = typeof bytes === "string" ? new TextEncoder().encode(bytes) : bytes;
    return { name, size: size ?? data.byteLength, arrayBuffer: async () => data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) as ArrayBuffer };
  };

  it.each([
    ["text that is not UTF-8", file("a.cfg", new Uint8Array([0x7a, 0x3d, 0xff, 0xfe, 0x0a])), "cfgFileNotText"],
    ["a file over 1 MB", file("a.json", "{}", 2 << 20), "cfgFileTooLarge"],
  ])("%s", async (_name, f, key) => {
    expect(problem(await readSettingsFile(f))?.key).toBe(key);
  });

  it("reads a chosen file's bytes, byte-order mark and all", async () => {
    expect(ok(await readSettingsFile(file("a.json", '\uFEFF{"zoom.middle": "2"}'))).values).toEqual({ "zoom.middle": "2" });
  });
});

describe("the drone's settings-file lines", () => {
  it.each([
    ["a=1\na=2", { a: "2" }],
    ['a="x y"', { a: "x y" }],
    ['a=""', { a: "" }],
    ['a="', { a: '"' }],
    ['a="x', { a: '"x' }],
    ["=v", { "": "v" }],
    ["# c=1\nnoequals", {}],
    ["a=b=c", { a: "b=c" }],
  ])("%j", (text, want) => {
    expect(Object.fromEntries(readDroneFile(text))).toEqual(want);
  });
});
