import { createStore } from "../lib/store";
import type { DroneRecord } from "../model/types";
import { followFleet, type FollowDeps } from "./follow";
import type { PageState } from "./pageState";
import { blankRecord, commandAddress } from "./records";

const drone = (n: number, over: Partial<DroneRecord> = {}): DroneRecord => ({
  ...blankRecord(String(n).repeat(32)),
  status: "online",
  name: `D${n}`,
  connections: [
    { kind: "ethernet", address: `10.0.0.${n}`, latencyMs: 3, reachable: true },
    { kind: "wifi", address: `10.1.0.${n}`, latencyMs: 3, reachable: true },
  ],
  ...over,
});

function world(drones: DroneRecord[]) {
  const fleet = createStore({ drones });
  const page = createStore<PageState>({ selection: [], routes: {}, hidden: [], patches: {}, drawer: null });
  const names = createStore<Record<string, string>>({});
  const active = createStore<string | null>("ws1");
  const calls = { names: [] as string[][], installed: [] as string[][], watched: [] as string[][], claims: [] as string[][] };
  const deps: FollowDeps<{ uuid: string; name: string; address: string | null }> = {
    fleet: { snapshot: fleet.get, watch: fleet.subscribe },
    page,
    names,
    active: active.get,
    watchActive: active.subscribe,
    askNames: (k) => calls.names.push(k),
    syncInstalled: (k) => calls.installed.push(k),
    watchInstalls: (ds) => calls.watched.push(ds.map((d) => `${d.name}@${d.address}`)),
    refreshClaims: (k) => calls.claims.push(k),
    jobDrone: (d, name) => ({ uuid: d.uuid, name, address: commandAddress(d, d.access) }),
    shownName: (ns, d) => ns[d.uuid.toLowerCase()] || d.name,
  };
  return { fleet, page, names, active, calls, deps };
}

describe("following the fleet", () => {
  it("the install job watches every drone of the fleet but those hidden, by shown name and chosen route", () => {
    const w = world([drone(1), drone(2), drone(3)]);
    const stop = followFleet(w.deps);
    expect(w.calls.watched.at(-1)).toEqual(["D1@10.0.0.1", "D2@10.0.0.2", "D3@10.0.0.3"]);
    w.page.set((p) => ({ ...p, hidden: ["22222222"], routes: { "33333333": "wifi" } }));
    w.names.set({ ["1".repeat(32)]: "Lark" });
    expect(w.calls.watched.at(-1)).toEqual(["Lark@10.0.0.1", "D3@10.1.0.3"]);
    // A selection changes nothing the job is told.
    const told = w.calls.watched.length;
    w.page.set((p) => ({ ...p, selection: ["11111111"] }));
    expect(w.calls.watched.length).toBe(told);
    stop();
    expect(w.calls.watched.at(-1)).toEqual([]);
    w.fleet.set({ drones: [drone(4)] });
    expect(w.calls.watched.at(-1)).toEqual([]);
  });

  it("names and installed builds are asked when the set of drones or the workspace changes, not at every poll", () => {
    const w = world([drone(1), drone(2)]);
    followFleet(w.deps);
    const keys = ["1".repeat(32), "2".repeat(32)];
    expect([w.calls.names, w.calls.installed]).toEqual([[keys], [keys]]);
    w.fleet.set({ drones: [drone(2, { battery: 50 }), drone(1)] });
    expect(w.calls.names.length).toBe(1);
    w.fleet.set({ drones: [drone(1), drone(2), drone(3)] });
    expect(w.calls.installed.at(-1)).toEqual([...keys, "3".repeat(32)]);
    w.active.set("ws2");
    expect(w.calls.names.length).toBe(3);
    expect(w.calls.claims.length).toBe(3);
  });
});
