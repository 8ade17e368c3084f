import { lookup, type T } from "../i18n";
import { blankRecord } from "../fleet/records";
import type { ActivityDraft, DroneRecord } from "../model/types";
import { carryOutShare, sourceTitle, type ShareDeps } from "./share";
import { defaultSource, receiverNote, sourceCandidates, usable } from "./ShareFlow";

const t = ((key: Parameters<T>[0], vars?: Record<string, string | number>) => lookup("EN", key, vars)) as T;

function drone(n: number, over: Partial<DroneRecord> = {}): DroneRecord {
  const uuid = String(n).repeat(32).slice(0, 32);
  return {
    ...blankRecord(uuid),
    status: "online",
    modules: ["corvel"],
    connections: [{ kind: "ethernet", address: `10.0.0.${n}`, latencyMs: 5, reachable: true }],
    unpolled: false,
    ...over,
  };
}
const read = (values: Record<string, string>, config = "f00d"): Partial<DroneRecord> => ({ configRead: "ok", config, configValues: values });

function deps(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const records: ActivityDraft[] = [];
  const calls: [string, Record<string, unknown>][] = [];
  const patched: Record<string, Partial<DroneRecord>> = {};
  const refreshed: string[][] = [];
  const unpatched: string[][] = [];
  const d: ShareDeps = {
    invoke: (async (cmd: string, args: Record<string, unknown>) => {
      calls.push([cmd, args]);
      return answers[cmd](args);
    }) as ShareDeps["invoke"],
    t,
    record: (r) => records.push(r),
    refresh: async (u) => void refreshed.push(u),
    patch: (id, v) => (patched[id] = v),
    unpatch: (ids) => void unpatched.push(ids),
    nameOf: (x) => x.name,
  };
  return { d, records, calls, patched, refreshed, unpatched };
}

describe("copying from a drone", () => {
  const src = drone(1, read({ "camera.profile": "KURBAS640", "manage.serial": "SN-1", "zoom.middle": "2" }, "abcd"));
  const a = drone(2, read({ "zoom.middle": "1.75", "manage.serial": "SN-2" }));
  const b = drone(3);
  const off = drone(4, { connections: [{ kind: "wifi", address: "10.0.1.4", latencyMs: 5, reachable: false }] });

  it("records the share, copies to the routed receivers and reports held keys and failures", async () => {
    const x = deps({
      copy_settings: () => ({
        results: [
          { address: "10.0.0.2", ok: true, error: "" },
          { address: "10.0.0.3", ok: false, error: "needs password" },
        ],
        copied: 2,
        held: ["manage.serial", "vision_gps.start_latitude"],
      }),
    });
    await carryOutShare({ kind: "drone", drone: src, configName: "Night" }, [src, a, b, off], x.d);
    expect(x.records[0].tags).toEqual([a.id, b.id, off.id]);
    expect(x.calls).toEqual([["copy_settings", { from: "10.0.0.1", to: ["10.0.0.2", "10.0.0.3"] }]]);
    expect(x.records.map((r) => [r.level, r.title, r.detail])).toEqual([
      // Drones by name in titles; their short ids in the tags.
      ["ok", `Night (${src.name}) → ${a.name}, ${b.name}, ${off.name}`, "Share Corvel config queued for 3 drone(s)"],
      ["info", "2 settings stayed on the source drone", "manage.serial, vision_gps.start_latitude"],
      ["crit", `Could not write the config to ${b.name}`, "needs password"],
    ]);
    expect(x.patched).toEqual({ [a.id]: { config: "abcd", configValues: { "zoom.middle": "2", "manage.serial": "SN-2", "camera.profile": "KURBAS640" } } });
    expect(x.refreshed).toEqual([[a.uuid, b.uuid]]);
    expect(x.unpatched).toEqual([[a.id]]);
  });

  it("reports no held keys when no copy succeeded", async () => {
    const x = deps({ copy_settings: () => ({ results: [{ address: "10.0.0.2", ok: false, error: "timed out" }], copied: 1, held: ["manage.serial"] }) });
    await carryOutShare({ kind: "drone", drone: src, configName: "abcd" }, [a], x.d);
    expect(x.records.map((r) => r.level)).toEqual(["ok", "crit"]);
  });

  it("records a rejected call with the list \u2014 and its error", async () => {
    const x = deps({ copy_settings: () => Promise.reject("the source drone has nothing shareable to copy") });
    await carryOutShare({ kind: "drone", drone: src, configName: "abcd" }, [a], x.d);
    expect(x.records[1]).toMatchObject({ level: "crit", title: "Could not write the config to \u2014", detail: "the source drone has nothing shareable to copy" });
    expect(x.refreshed).toEqual([]);
  });

  it("fails without a route to the source drone and calls nothing", async () => {
    const x = deps({});
    await carryOutShare({ kind: "drone", drone: { ...src, connections: [] }, configName: "abcd" }, [a], x.d);
    expect(x.calls).toEqual([]);
    expect(x.records[1]).toMatchObject({ level: "crit", detail: "no route to the source drone" });
  });

  it("does nothing when the source is the only receiver", async () => {
    const x = deps({});
    await carryOutShare({ kind: "drone", drone: src, configName: "abcd" }, [src], x.d);
    expect(x.records).toEqual([]);
  });
});

describe("applying a saved configuration", () => {
  it("writes its filtered settings to each receiver; no route counts as failed", async () => {
    const a = drone(2, read({ "zoom.middle": "1.75" }));
    const b = drone(3, { name: "Kite-001" });
    const c = drone(5, { name: "Skua-002", connections: [] });
    const x = deps({ write_settings: (args) => (args.address === "10.0.0.3" ? Promise.reject("needs password") : null) });
    await carryOutShare({ kind: "config", name: "Night", settings: { "zoom.middle": "2", "manage.uuid": "x" } }, [a, b, c], x.d);
    expect(x.calls).toEqual([
      ["write_settings", { address: "10.0.0.2", values: { "zoom.middle": "2" } }],
      ["write_settings", { address: "10.0.0.3", values: { "zoom.middle": "2" } }],
    ]);
    expect(x.records.map((r) => [r.level, r.title, r.detail])).toEqual([
      ["ok", `Night → ${a.name}, Kite-001, Skua-002`, "Share Corvel config queued for 3 drone(s)"],
      ["crit", "Could not write the config to Kite-001, Skua-002", "settings refused: needs password"],
    ]);
    expect(x.patched).toEqual({ [a.id]: { configValues: { "zoom.middle": "2" } } });
    expect(x.refreshed).toEqual([[a.uuid]]);
  });

  it("names a file source by its file name", () => {
    expect(sourceTitle({ kind: "file", name: "night.yaml", values: {} }, (d) => d.name)).toBe("night.yaml");
    expect(sourceTitle({ kind: "drone", drone: drone(1, { name: "Kite-7" }), configName: "" }, (d) => d.name)).toBe("Kite-7");
  });
});

describe("share flow choices", () => {
  const readA = drone(1, read({ x: "1" }));
  const offRead = drone(2, { ...read({ x: "1" }), status: "offline" });
  const plain = drone(3);
  const unrouted = drone(4, { connections: [] });

  it("offers the drones whose settings were read, else every drone with a reachable route", () => {
    expect(sourceCandidates([readA, offRead, plain]).map((d) => d.id)).toEqual([readA.id, offRead.id]);
    expect(sourceCandidates([plain, unrouted]).map((d) => d.id)).toEqual([plain.id]);
  });

  it.each([
    ["the given drone when usable", [readA, drone(5, read({ y: "1" }))], drone(5).id, drone(5).id],
    ["the first usable one when the given drone is offline", [offRead, readA], offRead.id, readA.id],
    ["none when no candidate is usable", [offRead], undefined, null],
  ])("picks %s", (_name, candidates, given, want) => {
    expect(defaultSource(candidates, given)?.id ?? null).toBe(want);
  });

  it.each([
    ["offline", { status: "offline" as const }, "offline"],
    ["no reachable route", { connections: [] }, "offline"],
    ["locked settings", { configRead: "locked" as const }, "locked"],
    ["a password this desk has not unlocked", { password: true, uiUnlocked: false }, "locked"],
    ["unavailable settings", { configRead: "unavailable" as const }, "unavailable"],
    ["read settings", read({ x: "1" }), "current"],
    ["nothing read yet", {}, "reading"],
  ])("a receiver with %s reads %s", (_name, over, note) => {
    expect(receiverNote(drone(6, over), null)).toBe(note);
  });

  it("marks the source drone among the receivers", () => {
    expect(receiverNote(readA, readA.id)).toBe("source");
    expect(usable(unrouted)).toBe(false);
  });
});
