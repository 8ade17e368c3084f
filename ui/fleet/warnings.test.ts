import type { DroneRecord } from "../model/types";
import { blankRecord } from "./records";
import { nextWarnings, warningRecord, watchWarnings, type ActiveWarnings, type WarningId } from "./warnings";

const KEY = "ab".repeat(16);
const drone = (p: Partial<DroneRecord> = {}): DroneRecord => ({ ...blankRecord(KEY), name: "Kite-1", status: "online", battery: 80, tempC: 45, ...p });

/** Feeds readings one after another; answers the warnings raised by each. */
function run(readings: Partial<DroneRecord>[], start: ActiveWarnings = {}): WarningId[][] {
  let active = start;
  const seen = new Set<string>();
  return readings.map((r) => {
    const d = drone(r);
    if (d.status === "online") seen.add(KEY);
    const next = nextWarnings(active, [d], seen);
    active = next.active;
    return next.raised.map((x) => x.warning);
  });
}

describe("fleet warnings", () => {
  it.each<[string, Partial<DroneRecord>[], WarningId[][]]>([
    ["a low battery is raised once, however many polls report it", [{ battery: 17 }, { battery: 17 }, { battery: 16 }], [["battery"], [], []]],
    ["a battery hovering at the threshold is one occurrence", [{ battery: 19 }, { battery: 20 }, { battery: 19 }, { battery: 21 }, { battery: 19 }], [["battery"], [], [], [], []]],
    ["a battery that recovered and falls again is a second occurrence", [{ battery: 18 }, { battery: 90 }, { battery: 18 }], [["battery"], [], ["battery"]]],
    ["heat jittering around 60 °C is one occurrence", [{ tempC: 61 }, { tempC: 58 }, { tempC: 62 }, { tempC: 57 }], [["heat"], [], [], []]],
    ["heat that cooled off below 55 °C and comes back is raised again", [{ tempC: 64 }, { tempC: 50 }, { tempC: 64 }], [["heat"], [], ["heat"]]],
    ["a drone seen online that goes offline lost its link, once", [{}, { status: "offline" }, { status: "offline" }, {}, { status: "offline" }], [[], ["link"], [], [], ["link"]]],
    ["a drone restarting is quiet, not lost", [{}, { status: "offline", restarting: true }, { status: "offline", restarting: true }, {}], [[], [], [], []]],
    ["a restart that never ends in an answer is a lost link", [{}, { status: "offline", restarting: true }, { status: "offline" }], [[], [], ["link"]]],
    ["a drone shut down from the page is quiet, not lost", [{}, { status: "offline", shutDown: true }, { status: "offline", shutDown: true }], [[], [], []]],
    ["powered on again after a shutdown, its link can be lost", [{}, { status: "offline", shutDown: true }, {}, { status: "offline" }], [[], [], [], ["link"]]],
    ["a link lost before a restart stays one occurrence through it", [{}, { status: "offline" }, { status: "offline", restarting: true }, { status: "offline" }], [[], ["link"], [], []]],
    ["a drone never seen online has no link to lose", [{ status: "offline" }, { status: "offline" }], [[], []]],
    ["an offline drone's stale figures neither raise nor clear", [{ battery: 15 }, { status: "offline", battery: null }, { battery: 15 }], [["battery"], ["link"], []]],
    ["an unknown battery or temperature raises nothing", [{ battery: null, tempC: null }], [[]]],
    ["both at once", [{ battery: 12, tempC: 71 }], [["battery", "heat"]]],
  ])("%s", (_name, readings, raised) => {
    expect(run(readings)).toEqual(raised);
  });

  it("warnings already under way (kept from an earlier visit) are not raised again", () => {
    expect(run([{ battery: 17, tempC: 70 }], { [KEY]: ["battery", "heat"] })).toEqual([[]]);
  });

  it("a drone missing from this reading keeps its warnings", () => {
    const next = nextWarnings({ [KEY]: ["heat"], other: ["battery"] }, [drone({ tempC: 70 })], new Set());
    expect(next.active).toEqual({ [KEY]: ["heat"], other: ["battery"] });
  });

  it("records each at its level, under its subject, with the drone's name and short id", () => {
    const t = (k: string, v: { name: string; value: string }) => `${k} ${v.name} ${v.value}`.trim();
    const d = drone({ battery: 17.4, tempC: 70.6 });
    expect(warningRecord({ drone: d, warning: "battery" }, "Talon", t)).toEqual({ kind: "battery", level: "crit", title: "warnLowBattery Talon 17%", detail: "", tags: [d.id] });
    expect(warningRecord({ drone: d, warning: "heat" }, "Talon", t)).toMatchObject({ kind: "device", level: "crit", title: "warnOverheating Talon 71 °C" });
    expect(warningRecord({ drone: d, warning: "link" }, "Talon", t)).toMatchObject({ kind: "link", level: "warn" });
  });
});

describe("the watcher", () => {
  beforeEach(() => localStorage.clear());

  function fleet(drones: DroneRecord[]) {
    const listeners = new Set<() => void>();
    const snap = { drones, state: "live" };
    return {
      snap,
      set(next: DroneRecord[]) {
        snap.drones = next;
        for (const fn of listeners) fn();
      },
      ready: true,
      deps(record: (d: unknown) => void) {
        return {
          snapshot: () => snap,
          ready: () => this.ready,
          watch: (fn: () => void) => (listeners.add(fn), () => void listeners.delete(fn)),
          record,
          nameOf: (d: DroneRecord) => d.name,
          t: (k: string, v: { name: string }) => `${k}:${v.name}`,
        };
      },
    };
  }

  it("records on the change that raises a warning, and a page opened again does not record it twice", () => {
    const f = fleet([drone()]);
    const records: unknown[] = [];
    const stop = watchWarnings(f.deps((d) => records.push(d)));
    f.set([drone({ battery: 17 })]);
    f.set([drone({ battery: 17 })]);
    expect(records).toMatchObject([{ title: "warnLowBattery:Kite-1", level: "crit" }]);
    stop();
    f.set([drone({ battery: 16 })]);
    expect(records).toHaveLength(1);
    // The page opened again: the warning under way was kept.
    const again: unknown[] = [];
    const stop2 = watchWarnings(f.deps((d) => again.push(d)));
    f.set([drone({ battery: 16 })]);
    expect(again).toEqual([]);
    stop2();
  });

  it("judges nothing until a workspace can take the records", () => {
    const f = fleet([drone({ battery: 5 })]);
    f.ready = false;
    const records: unknown[] = [];
    const stop = watchWarnings(f.deps((d) => records.push(d)));
    f.set([drone({ battery: 5 })]);
    expect(records).toEqual([]);
    f.ready = true;
    f.set([drone({ battery: 5 })]);
    expect(records).toHaveLength(1);
    stop();
  });

  it("waits for the live fleet: sample or sweeping fleets record nothing", () => {
    const f = fleet([drone({ battery: 5 })]);
    f.snap.state = "sweeping";
    const records: unknown[] = [];
    watchWarnings(f.deps((d) => records.push(d)))();
    expect(records).toEqual([]);
  });
});
