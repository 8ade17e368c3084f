import type { DroneStatusRecord, PollOutcome } from "../lib/contract";
import type { Connection, ConnectionKind, DroneRecord } from "../model/types";
import {
  addressHash,
  applyChanges,
  blankRecord,
  chooseRoute,
  generatedName,
  keepIfSame,
  linkQuality,
  mergeConnections,
  placeholderRecord,
  probedModules,
  publicChanges,
  recordFromSummary,
  routeAddress,
  sdChanges,
  settingsAfterFailure,
  settingsFromRead,
  settingsFromValues,
  settingsValuesFailed,
  statusChanges,
  statusHasSd,
} from "./records";

const conn = (kind: ConnectionKind, address: string, latencyMs: number, reachable = true): Connection => ({ kind, address, latencyMs, reachable });
const drone = (connections: Connection[]): DroneRecord => ({ ...blankRecord("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1"), connections });

describe("connection merge", () => {
  it.each([
    ["one per kind, ordered ethernet, wifi, public, starlink", [conn("starlink", "s", 5), conn("public", "p", 5), conn("wifi", "w", 5), conn("ethernet", "e", 5)], ["e", "w", "p", "s"]],
    ["the reachable one wins over a faster unreachable one", [conn("ethernet", "down", 1, false), conn("ethernet", "up", 90)], ["up"]],
    ["equally reachable: the lower latency wins", [conn("wifi", "slow", 40), conn("wifi", "fast", 12)], ["fast"]],
    ["equally unreachable: the lower latency wins", [conn("wifi", "slow", 40, false), conn("wifi", "fast", 12, false)], ["fast"]],
  ])("%s", (_name, list, addresses) => {
    expect(mergeConnections(list).map((c) => c.address)).toEqual(addresses);
  });
});

describe("route choice", () => {
  const e = conn("ethernet", "10.0.0.5", 3);
  const eDown = conn("ethernet", "10.0.0.5", 3, false);
  const w = conn("wifi", "10.0.1.5", 9);
  const wDown = conn("wifi", "10.0.1.5", 9, false);
  const p = conn("public", "d7.example.net", 40);
  const pDown = conn("public", "d7.example.net", 0, false);
  it.each([
    ["auto: the first reachable", [e, w, p], "auto", "10.0.0.5"],
    ["auto: ethernet down, wifi up", [eDown, w, p], "auto", "10.0.1.5"],
    ["auto: none reachable", [eDown, wDown], "auto", null],
    ["pinned public, reachable", [e, w, p], "public", "d7.example.net"],
    ["pinned wifi while wifi is down and ethernet up: ethernet", [e, wDown], "wifi", "10.0.0.5"],
    ["pinned wifi, nothing reachable: wifi anyway", [eDown, wDown], "wifi", "10.0.1.5"],
    ["pinned starlink that the drone lacks: the first reachable", [eDown, p], "starlink", "d7.example.net"],
    ["pinned kind missing and nothing reachable: none", [pDown], "ethernet", null],
    ["no connections", [], "auto", null],
  ] as const)("%s", (_name, cs, access, want) => {
    expect(chooseRoute(drone([...cs]), access)?.address ?? null).toBe(want);
  });

  it.each([
    [[e], "auto", 8080, "10.0.0.5:8080"],
    [[eDown, wDown], "wifi", 8080, null], // the pinned route is chosen but unreachable
    [[conn("ethernet", "fd00::7", 4)], "auto", 8000, "[fd00::7]:8000"],
  ] as const)("address with port %#", (cs, access, port, want) => {
    expect(routeAddress(drone([...cs]), access, port)).toBe(want);
  });
});

describe("link quality bands", () => {
  it.each([
    [[], 0],
    [[0], 97],
    [[20], 97],
    [[21], 88],
    [[60], 88],
    [[61, 900], 72],
    [[150], 72],
    [[151], 55],
    [[400], 55],
    [[401], 30],
  ])("%j → %d", (latencies, q) => {
    expect(linkQuality(latencies)).toBe(q);
  });
});

describe("generated names", () => {
  it.each([
    ["a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1", "Merlin-468"],
    ["0123456789abcdef0123456789abcdef", "Vulcan-620"],
    ["3F9A1C2E7B5D48E09C1A2B3C4D5E6F70", "Raven-530"], // upper case reads as lower case
    ["pending:drone-7.example.net", "Falcon-811"], // only the hex digits count
    ["zz-top", "zz-top"], // no hex digit: the text itself
    ["", "Drone"],
  ])("%j → %s", (text, name) => {
    expect(generatedName(text)).toBe(name);
  });

  it("hashes an address into 32 hex digits of one running state", () => {
    expect(addressHash("drone-7.example.net")).toBe("58ec391ab7af3c8459d59937f7fa5819");
    expect(addressHash("203.0.113.9")).toBe("5dfd1fc0058ea4a8e13697c99719692d");
  });
});

describe("records from discovery", () => {
  it("builds a record from a summary", () => {
    const r = recordFromSummary({
      hkey: "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1",
      routes: [
        { address: "10.77.2.10", latency_ms: 70, reachable: true, iface: "wlan0", medium: "wifi" },
        { address: "10.77.1.10", latency_ms: 3, reachable: true, iface: "", medium: "unknown" },
      ],
      online: true,
      last_seen_s: 150,
    });
    expect(r).toMatchObject({ uuid: "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1", id: "A1A1A1A1", name: "Merlin-468", group: "Discovered", status: "online", access: "auto", lastSeenMin: 3, linkQuality: 97 });
    expect(r.connections).toEqual([
      { kind: "ethernet", address: "10.77.1.10", latencyMs: 3, reachable: true },
      { kind: "wifi", address: "10.77.2.10", latencyMs: 70, reachable: true, iface: "wlan0" },
    ]);
    expect(r).toMatchObject({ battery: null, mavlink: false, modules: [], builds: {}, lat: 0, lng: 0, unpolled: true });
  });

  it.each([
    [
      "unknown key",
      "drone-7.example.net",
      null,
      { uuid: "pending:drone-7.example.net", id: "P-58EC39", name: "drone-7.example.net", group: "Workspace" },
    ],
    [
      "known key",
      "203.0.113.9",
      "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2",
      { uuid: "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2", id: "B2B2B2B2", name: generatedName("b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2"), group: "Discovered" },
    ],
  ] as const)("placeholder for a workspace address, %s", (_name, host, key, want) => {
    const r = placeholderRecord(host, key);
    expect(r).toMatchObject({ ...want, status: "offline", linkQuality: 0, lastSeenMin: 0, unpolled: true });
    expect(r.connections).toEqual([{ kind: "public", address: host, latencyMs: 0, reachable: false }]);
  });
});

const status = (over: Partial<DroneStatusRecord>): PollOutcome => ({
  kind: "ok",
  reporting: true,
  build: null,
  build_tag: null,
  pack_attached: null,
  battery_pct: null,
  battery_v: null,
  current_a: null,
  cpu_pct: null,
  temp_c: null,
  free_gb: null,
  altitude_m: null,
  climb_ms: null,
  roll_deg: null,
  pitch_deg: null,
  heading_deg: null,
  flight_mode: null,
  build_date: null,
  mavlink: false,
  sd_locked: null,
  password_set: null,
  camera: false,
  camera_streaming: false,
  lat: null,
  lng: null,
  predicted: false,
  errors: [],
  warnings: [],
  notes: [],
  ...over,
});

describe("status answers", () => {
  it.each([
    ["needs password", { kind: "needs_password" } as PollOutcome, { unpolled: false, password: true, uiUnlocked: false, locked: true }],
    ["unreachable", { kind: "unreachable" } as PollOutcome, {}],
    ["the command failed", null, {}],
    ["not reporting", status({ reporting: false }), { unpolled: false, status: "online" }],
  ])("%s", (_name, answer, want) => {
    expect(statusChanges(answer)).toEqual(want);
  });

  it("copies a reporting record", () => {
    const c = statusChanges(
      status({
        build_tag: "board-7",
        pack_attached: true,
        battery_pct: 64,
        battery_v: 15.2,
        current_a: 3.5,
        temp_c: 48,
        cpu_pct: 22,
        altitude_m: 120.5,
        climb_ms: -0.4,
        roll_deg: 2,
        pitch_deg: -1,
        heading_deg: 270,
        build_date: "2026-09-05",
        mavlink: true,
        camera: true,
        camera_streaming: true,
        sd_locked: true,
        password_set: false,
        lat: 50.45,
        lng: 30.52,
      }),
    );
    expect(c).toEqual({
      unpolled: false,
      status: "online",
      board: "board-7",
      packAttached: true,
      battery: 64,
      voltageV: 15.2,
      currentA: 3.5,
      tempC: 48,
      cpuPct: 22,
      altitudeM: 120.5,
      vspeedMs: -0.4,
      rollDeg: 2,
      pitchDeg: -1,
      headingDeg: 270,
      mavlink: true,
      buildDate: "2026-09-05",
      camera: true,
      cameraLive: true,
      uiUnlocked: true,
      sdLocked: true,
      password: false,
      lat: 50.45,
      lng: 30.52,
      noGps: false,
      pred: undefined,
    });
  });

  it.each([
    ["SD state and password unknown: both left alone", status({}), {}],
    ["a position without longitude is left alone", status({ lat: 50.4 }), {}],
    ["a predicted position", status({ lat: 50.4, lng: 30.5, predicted: true }), { lat: 50.4, lng: 30.5, noGps: true, pred: { lat: 50.4, lng: 30.5 } }],
  ])("%s", (_name, answer, want) => {
    const c = statusChanges(answer);
    for (const k of ["sdLocked", "password", "lat", "lng", "noGps", "pred"] as const) {
      expect(c[k], k).toEqual((want as Record<string, unknown>)[k]);
    }
    if (!("lat" in want)) expect("lat" in c).toBe(false);
    expect("sdLocked" in c).toBe(false);
  });

  it.each([
    [status({ sd_locked: null }), false],
    [status({ sd_locked: false }), true],
    [status({ reporting: false }), false],
    [{ kind: "needs_password" } as PollOutcome, false],
    [null, false],
  ])("status answer %# carries SD state: %s", (answer, has) => {
    expect(statusHasSd(answer)).toBe(has);
  });

  it("a build with no date removes an older build date", () => {
    const d = applyChanges({ ...blankRecord("k"), buildDate: "2025-01-01" }, statusChanges(status({})));
    expect("buildDate" in d).toBe(false);
  });
});

describe("module, public address and SD answers", () => {
  it.each([
    [{ ids: ["corvel", "wendra"], probed: true }, ["corvel", "wendra"]],
    [{ ids: [], probed: true }, []],
    [{ ids: [], probed: false }, null],
    [null, null],
  ])("probe %j → %j", (answer, want) => {
    expect(probedModules(answer)).toEqual(want);
  });

  it.each([
    [{ active: true, host: "d7.pub.example", expires_in_s: 3540, ssh_port: 2222 }, { pubAddr: "d7.pub.example", pubExpiresMin: 59 }],
    [{ active: true, host: "d7.pub.example", expires_in_s: null, ssh_port: null }, { pubAddr: "d7.pub.example", pubExpiresMin: null }],
    [{ active: true, host: "d7.pub.example", expires_in_s: 0, ssh_port: null }, { pubAddr: "d7.pub.example", pubExpiresMin: null }],
    [{ active: false, host: "d7.pub.example", expires_in_s: 60, ssh_port: null }, { pubAddr: null, pubExpiresMin: null }],
    [null, {}],
  ])("public address %j", (answer, want) => {
    expect(publicChanges(answer)).toEqual(want);
  });

  it.each([
    [null, {}],
    [undefined, {}],
    [true, { sdLocked: true }],
    [false, { sdLocked: false }],
  ])("SD answer %j", (answer, want) => {
    expect(sdChanges(answer)).toEqual(want);
  });
});

describe("settings reads", () => {
  const schema = { "camera.profile": { label: "Profile", description: null, value_type: "text", reference: null, variants: null, value: null } };
  it("a full read gives fingerprint, values and schema", () => {
    expect(settingsFromRead({ values: { a: "1" }, schema, fingerprint: "f1" })).toEqual({
      ok: true,
      changes: { config: "f1", configRead: "ok", configValues: { a: "1" }, configFields: schema },
    });
  });
  it("a values read leaves the schema alone", () => {
    expect(settingsFromValues({ values: { a: "1" }, fingerprint: "f1" })).toEqual({ ok: true, changes: { config: "f1", configRead: "ok", configValues: { a: "1" } } });
  });
  it.each([
    ["the fallback answers", "timeout", { ok: { values: { b: "2" }, fingerprint: "f2" } }, { ok: true, changes: { config: "f2", configRead: "ok", configValues: { b: "2" } } }],
    ["the first read said needs password", "Needs Password", { error: "timeout" }, { ok: false, changes: { configRead: "locked" } }],
    ["the fallback said needs password", "unexpected token", { error: "needs password" }, { ok: false, changes: { configRead: "locked" } }],
    ["neither answered", "timeout", { error: "connection refused" }, { ok: false, changes: { configRead: "unavailable" } }],
  ] as const)("a failed full read: %s", (_name, first, fallback, want) => {
    expect(settingsAfterFailure(first, fallback)).toEqual(want);
  });
  it.each([
    ["needs password", "locked"],
    ["timed out", "unavailable"],
  ])("a failed values read (%s) clears what was known", (error, read) => {
    const out = settingsValuesFailed(error);
    expect(out.ok).toBe(false);
    const d = applyChanges({ ...blankRecord("k"), config: "f", configRead: "ok", configValues: { a: "1" }, configFields: schema }, out.changes);
    expect(d.configRead).toBe(read);
    expect(["config", "configValues", "configFields"].filter((k) => k in d)).toEqual([]);
  });
});

describe("records compared", () => {
  it("keeps the old record when nothing changed, the new one otherwise", () => {
    const a = recordFromSummary({ hkey: "k".repeat(32), routes: [{ address: "10.0.0.1", latency_ms: 5, reachable: true, iface: "", medium: "ethernet" }], online: true, last_seen_s: 0 });
    const same = { ...a, connections: a.connections.map((c) => ({ ...c })), modules: [...a.modules] };
    expect(keepIfSame(a, same)).toBe(a);
    const moved = { ...a, lat: 50.45 };
    expect(keepIfSame(a, moved)).toBe(moved);
    const down = { ...a, connections: [{ ...a.connections[0], reachable: false }] };
    expect(keepIfSame(a, down)).toBe(down);
  });
});

describe("changes applied", () => {
  const start = { ...blankRecord("k"), locked: true, stale: true, battery: 40, modules: ["corvel"] };
  it.each([
    ["values only", { battery: 55 }, { battery: 55, locked: true }, []],
    ["a field removed", { battery: 55, locked: undefined }, { battery: 55 }, ["locked"]],
    ["every kind at once", { locked: undefined, stale: undefined, status: "online" as const }, { status: "online", battery: 40 }, ["locked", "stale"]],
    ["nothing", {}, { battery: 40, locked: true }, []],
  ])("%s: a new record, the old one untouched", (_, changes, has, gone) => {
    const before = { ...start };
    const d = applyChanges(start, changes);
    expect(d).not.toBe(start);
    expect(start).toEqual(before);
    expect(d).toMatchObject(has);
    for (const k of gone) expect(Object.keys(d)).not.toContain(k);
    expect(Object.keys(d).length).toBe(Object.keys(start).length - gone.length);
    expect(d.modules).toBe(start.modules);
  });
});
