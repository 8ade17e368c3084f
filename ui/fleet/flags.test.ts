import type { DroneRecord } from "../model/types";
import { anyFilter, batteryTone, buildModule, droneFlags, latestBuild, missingBatteryText, moduleInfo, NO_FILTERS, passesFilters, pendingUpdate, type FleetFilters } from "./flags";
import { blankRecord } from "./records";

const KEY = "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3";
/** An online drone with nothing to flag. */
const good = (over: Partial<DroneRecord> = {}): DroneRecord => ({
  ...blankRecord(KEY),
  status: "online",
  unpolled: false,
  mavlink: true,
  battery: 80,
  tempC: 40,
  linkQuality: 97,
  password: true,
  sdLocked: true,
  camera: true,
  modules: ["corvel"],
  connections: [{ kind: "ethernet", address: "10.77.1.10", latencyMs: 3, reachable: true }],
  ...over,
});

describe("flags", () => {
  it.each([
    ["nothing to flag", {}, []],
    ["not polled yet: none at all", { unpolled: true, mavlink: false, battery: 5 }, []],
    ["no telemetry stream", { mavlink: false }, ["mav"]],
    ["offline without a stream or a good link is not flagged for them", { status: "offline", mavlink: false, linkQuality: 0 }, []],
    ["battery 19", { battery: 19 }, ["bat"]],
    ["battery 20", { battery: 20 }, []],
    ["battery unknown", { battery: null }, []],
    ["60 °C", { tempC: 60 }, ["hot"]],
    ["59.9 °C", { tempC: 59.9 }, []],
    ["public address open", { pubAddr: "d.pub.example" }, ["pub"]],
    ["link quality 30", { linkQuality: 30 }, ["weak"]],
    ["link quality 55", { linkQuality: 55 }, []],
    ["runs wendra", { modules: ["corvel", "wendra"] }, ["maps"]],
    ["no password", { password: false }, ["pw"]],
    ["SD open", { sdLocked: false }, ["sd"]],
    ["no camera", { camera: false }, ["cam"]],
    ["restarting: none at all", { restarting: true, mavlink: false, linkQuality: 30 }, []],
    ["locked: flagged locked, and what its telemetry would tell is unknown", { locked: true, mavlink: false, camera: false, battery: null, tempC: null }, ["lock"]],
    ["locked, with values from before it was locked: still unknown", { locked: true, mavlink: false, battery: 5, tempC: 70 }, ["lock"]],
    ["locked: what is read elsewhere still counts", { locked: true, linkQuality: 30, sdLocked: false, pubAddr: "p" }, ["lock", "pub", "weak", "sd"]],
    ["locked and offline: offline wins", { locked: true, status: "offline", mavlink: false }, []],
    ["back from offline, not read yet: the stream is unknown", { stale: true, mavlink: false }, []],
    ["every flag, in order", { mavlink: false, battery: 5, tempC: 70, pubAddr: "p", linkQuality: 30, modules: ["wendra"], password: false, sdLocked: false, camera: false }, ["mav", "bat", "hot", "pub", "weak", "maps", "pw", "sd", "cam"]],
  ] as const)("%s", (_name, over, ids) => {
    expect(droneFlags(good(over as Partial<DroneRecord>)).map((f) => f.id)).toEqual(ids);
  });

  it("19 % at 61 °C without password and with the SD card open: two bad flags first", () => {
    const flags = droneFlags(good({ battery: 19, tempC: 61, password: false, sdLocked: false }));
    expect(flags.map((f) => [f.text, f.tone])).toEqual([
      ["flagLowBattery", "bad"],
      ["flagHot", "bad"],
      ["flagNoPassword", "warn"],
      ["flagSdOpen", "neutral"],
    ]);
  });
});

describe("pending update", () => {
  const builds = [
    { name: "Dec 01 2026 10:12:44 corvel-fc 4.8.2", released: "2026-12-01T10:12:44.000Z" },
    { name: "corvel-fc 4.9.0-beta", released: null }, // no release date: never the latest
    { name: "2026-12-13 WENDRA-nav v2.3.1", released: "2026-12-13T08:00:00.000Z" },
    { name: "corvel-fc 4.7.9 [Thermal denoiser]", released: "2026-10-20T09:00:00.000Z" },
  ];
  it("knows each module's latest build by its name and newest release date", () => {
    expect(latestBuild(builds, "corvel")?.name).toBe(builds[0].name);
    expect(latestBuild(builds, "wendra")?.name).toBe(builds[2].name);
    expect(buildModule("x-Wendra-y")).toBe("wendra");
    expect(buildModule("anything else")).toBe("corvel");
  });

  const installed = (build: string) => ({ [KEY]: { build } });
  it.each([
    ["no module runs: not pending", { modules: [] }, {}, undefined, false],
    ["corvel built before the latest release", { buildDate: "2026-11-30" }, {}, "corvel", true],
    ["corvel built on the latest release's day", { buildDate: "2026-12-01" }, {}, "corvel", false],
    ["corvel without a build date", {}, {}, "corvel", true],
    ["installed build is the latest", { buildDate: "2020-01-01" }, installed(builds[0].name), "corvel", false],
    ["installed build is older", { buildDate: "2030-01-01" }, installed(builds[3].name), "corvel", true],
    ["installed build is for the other module: the build date decides", { buildDate: "2026-12-05" }, installed(builds[2].name), "corvel", false],
    ["wendra with nothing known", { modules: ["wendra"] }, {}, "wendra", true],
    ["wendra installed at its latest", { modules: ["wendra"] }, installed(builds[2].name), "wendra", false],
    ["either module: wendra pending", { modules: ["corvel", "wendra"], buildDate: "2026-12-05" }, {}, undefined, true],
    ["either module: neither pending", { modules: ["corvel"], buildDate: "2026-12-05" }, {}, undefined, false],
  ] as const)("%s", (_name, over, inst, module, want) => {
    expect(pendingUpdate(good(over as Partial<DroneRecord>), { builds, installed: inst }, module)).toBe(want);
  });

  it("no latest build known: not pending", () => {
    expect(pendingUpdate(good(), { builds: [], installed: {} })).toBe(false);
  });
});

describe("battery", () => {
  it.each([
    [60, "green"],
    [100, "green"],
    [59, "amber"],
    [35, "amber"],
    [34, "red"],
    [0, "red"],
  ] as const)("%d %% is %s", (pct, tone) => {
    expect(batteryTone(pct)).toBe(tone);
  });
  it.each([
    [false, "noBatteryPack"],
    [null, "batteryUnknown"],
    [true, "batteryUnknown"],
    [undefined, "batteryUnknown"],
  ] as const)("no value, pack attached %j: %s", (pack, key) => {
    expect(missingBatteryText({ packAttached: pack })).toBe(key);
  });
});

describe("module catalogue", () => {
  it("has every module with its port and tone; an unknown id keeps its name", () => {
    expect(["corvel", "wendra", "hoxley", "ludrin"].map((m) => [moduleInfo(m).name, moduleInfo(m).port, moduleInfo(m).tone])).toEqual([
      ["Corvel", 8080, "green"],
      ["Wendra", 8000, "blue"],
      ["Hoxley", 8200, "violet"],
      ["Ludrin", 8300, "amber"],
    ]);
    expect(moduleInfo("zephyr")).toMatchObject({ name: "Zephyr", port: null });
  });
});

describe("filters", () => {
  const d = good({
    id: "C3C3C3C3",
    name: "Kestrel-042",
    group: "Discovered",
    modules: ["corvel", "wendra"],
    connections: [
      { kind: "ethernet", address: "10.77.1.10", latencyMs: 3, reachable: true },
      { kind: "public", address: "d.pub.example", latencyMs: 30, reachable: true },
    ],
  });
  const ctx = { names: { [KEY]: "Ridge Scout" }, routes: {}, hidden: new Set<string>() };
  const f = (over: Partial<FleetFilters>): FleetFilters => ({ ...NO_FILTERS, ...over });
  it.each([
    ["no filter", {}, {}, true],
    ["the user's name, any case", { query: "RIDGE" }, {}, true],
    ["the generated name", { query: "kestrel" }, {}, true],
    ["the short id", { query: "c3c3" }, {}, true],
    ["the group", { query: "discov" }, {}, true],
    ["no match", { query: "falcon" }, {}, false],
    ["status online", { status: "online" }, {}, true],
    ["status offline", { status: "offline" }, {}, false],
    ["link: the chosen route's kind", { access: "ethernet" }, {}, true],
    ["link: another kind", { access: "public" }, {}, false],
    ["link: the route pinned on this page", { access: "public" }, { routes: { C3C3C3C3: "public" as const } }, true],
    ["module it runs", { module: "wendra" }, {}, true],
    ["module it lacks", { module: "ludrin" }, {}, false],
    ["hidden on this page", {}, { hidden: new Set(["C3C3C3C3"]) }, false],
  ])("%s", (_name, filters, over, want) => {
    expect(passesFilters(d, f(filters as Partial<FleetFilters>), { ...ctx, ...over })).toBe(want);
  });
  it("knows when any filter is set", () => {
    expect(anyFilter(NO_FILTERS)).toBe(false);
    expect(anyFilter(f({ module: "corvel" }))).toBe(true);
  });
});
