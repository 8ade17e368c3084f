import { EDITOR_FIELDS, GROUPS, defaultValues, editorField } from "../model/settings";
import {
  changedInGroup,
  equalConfig,
  filterSettings,
  formFrom,
  invalidFields,
  isHeldBack,
  loadButton,
  localId,
  parseTable,
  sameSettings,
  setTableCell,
  type SourceRef,
} from "./values";

describe("editor schema", () => {
  it("has 34 settings in eight groups, every group used, keys unique", () => {
    expect(EDITOR_FIELDS).toHaveLength(34);
    expect(GROUPS.map((g) => g.id)).toEqual(["camera", "basic", "flight", "failsafe", "zoom", "recording", "network", "navigation"]);
    expect(new Set(EDITOR_FIELDS.map((f) => f.key)).size).toBe(34);
    for (const g of GROUPS) expect(EDITOR_FIELDS.some((f) => f.group === g.id)).toBe(true);
  });

  it("offers every control type, and every select's default is one of its choices", () => {
    expect(new Set(EDITOR_FIELDS.map((f) => f.control.type))).toEqual(new Set(["select", "number", "onoff", "table", "text"]));
    for (const f of EDITOR_FIELDS) {
      if (f.control.type === "select") expect(f.control.choices.map((c) => c.value)).toContain(f.default);
      if (f.control.type === "onoff") expect(["0", "1"]).toContain(f.default);
    }
  });

  it.each([
    ["camera.profile", 26],
    ["camera.secondary_camera", 27],
    ["zoom.zoom_stick", 19],
    ["recorder.recording_start_stick", 19],
    ["vision_gps.use_vfr_alt", 6],
    ["composite.preferred_output", 4],
  ])("%s offers %i choices", (key, n) => {
    const c = editorField(key)?.control;
    expect(c?.type === "select" && c.choices.length).toBe(n);
  });

  it("names the sticks CH01 to CH18 after No stick", () => {
    const c = editorField("zoom.zoom_stick")!.control;
    const values = c.type === "select" ? c.choices.map((x) => x.value) : [];
    expect(values.slice(0, 3)).toEqual(["No stick", "CH01", "CH02"]);
    expect(values.at(-1)).toBe("CH18");
  });
});

describe("held-back keys", () => {
  it.each([
    ["manage.hash", true],
    ["manage.hash.old", true],
    ["manage.hashes", false],
    ["manage.serial", true],
    ["manage.serial.v2.x", true],
    ["manage.uuid", true],
    ["manage.uuidx", false],
    ["manage", false],
    ["manage.heigh_to_turn_off_network", false],
    ["vision_gps.start_latitude", true],
    ["vision_gps.start_latitude.raw", true],
    ["vision_gps.start_longitude", true],
    ["vision_gps.start_longitudes", false],
    ["vision_gps.use_vfr_alt", false],
  ])("%s held back: %s", (key, held) => {
    expect(isHeldBack(key)).toBe(held);
  });

  it("filters a drone's values, sub-keys included", () => {
    const drone = {
      "manage.serial": "SN-1",
      "manage.serial.batch": "7",
      "vision_gps.start_latitude": "50.1",
      "manage.hash": "abc",
      "camera.profile": "IMX219-77",
      "manage.heigh_to_turn_off_network": "0",
    };
    expect(filterSettings(drone)).toEqual({ "camera.profile": "IMX219-77", "manage.heigh_to_turn_off_network": "0" });
  });
});

describe("equal configuration", () => {
  const a = { "camera.profile": "KURBAS640", "zoom.maximal": "4.0" };
  const settings: Record<string, Record<string, string>> = { first: a, second: { ...a }, other: { "camera.profile": "IMX219-77" } };
  const list = [{ id: "other" }, { id: "first" }, { id: "second" }];
  const of = (id: string) => settings[id];

  it.each([
    ["the first of two equal ones wins", { ...a }, "first"],
    ["held-back keys are not compared", { ...a, "manage.uuid": "x", "manage.serial.b": "y" }, "first"],
    ["one more key is not equal", { ...a, "wifi.ssid": "base" }, null],
    ["one value differs", { ...a, "zoom.maximal": "4" }, null],
    ["a key missing is not equal", { "camera.profile": "KURBAS640" }, null],
  ])("%s", (_name, values, want) => {
    expect(equalConfig(list, of, values)?.id ?? null).toBe(want);
  });

  it("reads a configuration without settings as the defaults", () => {
    expect(equalConfig([{ id: "empty" }], () => undefined, defaultValues())?.id).toBe("empty");
  });

  it("compares both sides filtered", () => {
    expect(sameSettings({ "manage.hash": "1", x: "2" }, { x: "2" })).toBe(true);
  });
});

describe("speed tables", () => {
  it("edits one cell and writes the whole text again", () => {
    expect(setTableCell("0:1.2, 3:2.0, 5:2.5, 10:3.0", 1, 0, "4")).toBe("0:1.2, 4:2.0, 5:2.5, 10:3.0");
  });

  it.each([
    ["0:1.2, 3:2.0", 0, 1, "1.5", "0:1.5, 3:2.0"],
    ["0:1.2,3:2.0", 1, 1, " 2.4 ", "0:1.2, 3:2.4"],
    ["0:1.2, 3:2.0", 0, 0, "1, 9:9", "1 99:1.2, 3:2.0"],
    ["0:1.2, 3:2.0", 5, 0, "7", "0:1.2, 3:2.0"],
    ["0:1.2, 3:2.0", 1, 1, "", "0:1.2, 3:"],
  ] as const)("%s: row %i col %i ← %j", (text, row, col, value, want) => {
    expect(setTableCell(text, row, col, value)).toBe(want);
  });

  it("never adds or removes a row", () => {
    const text = "0:1.0, 3:1.0, 6:1.0";
    expect(parseTable(setTableCell(text, 2, 0, "8, 9:1"))).toHaveLength(3);
  });

  it.each([
    ["0:1.2, 3:2.0", [["0", "1.2"], ["3", "2.0"]]],
    ["", []],
    ["5", [["5", ""]]],
    [" 1 : 2 ", [["1", "2"]]],
  ])("parses %j", (text, rows) => {
    expect(parseTable(text)).toEqual(rows);
  });
});

describe("load button", () => {
  const defaults = defaultValues();
  const changed = { ...defaults, "camera.framerate": "25" };
  const drone = { ...defaults, "camera.rotation": "180" };
  it.each<[string, SourceRef, SourceRef | null, Record<string, string>, Record<string, string>, string, boolean]>([
    ["defaults chosen and loaded, form unchanged", "default", "default", defaults, defaults, "resetValues", false],
    ["defaults chosen, form changed", "default", "default", changed, defaults, "resetValues", true],
    ["defaults chosen after a drone was loaded", "default", "drone:a", drone, defaults, "resetValues", true],
    ["a drone chosen, nothing of it loaded yet", "drone:a", "default", defaults, drone, "loadValues", true],
    ["the drone loaded, form as read", "drone:a", "drone:a", drone, drone, "reloadValues", false],
    ["the drone loaded, form changed since", "drone:a", "drone:a", { ...drone, "zoom.middle": "2" }, drone, "reloadValues", true],
    ["another drone chosen than the one loaded", "drone:b", "drone:a", drone, drone, "loadValues", true],
    ["a file chosen", "file:night.yaml", "default", defaults, defaults, "loadValues", true],
    ["the edited configuration, unchanged", "config:c1", "config:c1", changed, changed, "reloadValues", false],
  ])("%s", (_name, chosen, loaded, form, source, label, enabled) => {
    expect(loadButton(chosen, loaded, form, source)).toEqual({ label, enabled });
  });

  it("looks only at the settings the editor shows", () => {
    expect(loadButton("drone:a", "drone:a", { ...drone, "video.label": "x" }, drone).enabled).toBe(false);
  });
});

describe("form rules", () => {
  it("loads a source over the defaults without its held-back keys", () => {
    const form = formFrom({ "camera.profile": "KURBAS256", "manage.serial": "SN", "video.label": "Main" });
    expect(form["camera.profile"]).toBe("KURBAS256");
    expect(form["video.label"]).toBe("Main");
    expect(form["zoom.middle"]).toBe("1.75");
    expect("manage.serial" in form).toBe(false);
  });

  it("counts the changed fields of a group against the defaults", () => {
    const form = { ...defaultValues(), "camera.fisheye": "1", "camera.profile": "KURBAS640", "zoom.middle": "2" };
    expect(changedInGroup("camera", form)).toBe(2);
    expect(changedInGroup("zoom", form)).toBe(1);
    expect(changedInGroup("network", form)).toBe(0);
  });

  it.each([
    ["camera.framerate", "30", true],
    ["camera.framerate", "-1.5", true],
    ["camera.framerate", "fast", false],
    ["camera.framerate", "", false],
    ["flight.fly_up_speed_profile", "0:1.2, 4:2.0", true],
    ["flight.fly_up_speed_profile", "0:1.2, x:2.0", false],
    ["flight.fly_up_speed_profile", "", false],
    ["wifi.ssid", "", true],
  ])("%s = %j valid: %s", (key, value, ok) => {
    expect(invalidFields({ ...defaultValues(), [key]: value }).map((f) => f.key).includes(key)).toBe(!ok);
  });

  it.each([
    ["Night survey", "local-night-survey"],
    ["Thermal / patrol #2", "local-thermal-patrol-2"],
    ["  Edge  ", "local--edge-"],
    ["Нічна", "local--"],
  ])("local id of %j", (name, id) => {
    expect(localId(name)).toBe(id);
  });
});
