import { sampleFleet } from "../model/sample";
import { KEY_A, harness, summary } from "./storeHarness";

describe("fleet store: lifetime", () => {
  it("timers run while someone subscribes, and only with a backend", async () => {
    const h = harness({ list_drones: () => ({ subnets: ["10.77.1.0/24"], drones: [] }) });
    expect(h.store.snapshot().state).toBe("sweeping");
    const off1 = h.store.subscribe(() => undefined);
    const off2 = h.store.subscribe(() => undefined);
    await h.settle();
    expect(h.count("list_drones")).toBe(1); // a sweep at once
    expect(h.timersRunning()).toBe(2);
    expect(h.store.snapshot()).toMatchObject({ state: "live", subnets: ["10.77.1.0/24"], scanning: false });
    off1();
    off1();
    expect(h.timersRunning()).toBe(2);
    off2();
    expect(h.timersRunning()).toBe(0);
    // Coming back sweeps at once again.
    const off3 = h.store.subscribe(() => undefined);
    await h.settle();
    expect(h.count("list_drones")).toBe(2);
    off3();

  });

  it("a given fleet is shown as it is: never swept, polled or bound to a workspace", async () => {
    const s = harness({ list_drones: () => ({ subnets: [], drones: [] }) });
    s.store.subscribe(() => undefined);
    await s.settle();
    expect(s.timersRunning()).toBe(2);
    const given = sampleFleet();
    s.store.showGiven(given.drones, given.names, ["192.168.10.0/24"]);
    // Given while running: the timers stop, and a new subscriber starts none.
    expect(s.timersRunning()).toBe(0);
    s.store.subscribe(() => undefined);
    await s.settle();
    expect(s.timersRunning()).toBe(0);
    expect(s.calls.map((c) => c.cmd)).toEqual(["list_drones"]);
    const wsCalls = [...s.wsCalls];
    expect(s.store.snapshot()).toMatchObject({ state: "mock", drones: given.drones, subnets: ["192.168.10.0/24"] });
    await s.store.refresh(given.drones[0].uuid);
    await s.store.syncWorkspace(true);
    expect(s.calls.map((c) => c.cmd)).toEqual(["list_drones"]);

    // Added and removed in the list alone.
    const added = await s.store.add("10.9.8.7");
    expect(s.store.snapshot().drones).toHaveLength(given.drones.length + 1);
    expect(await s.store.add("10.9.8.7")).toBe(added);
    expect(await s.store.remove(added.uuid)).toBe(true);
    expect(s.store.snapshot().drones).toEqual(given.drones);
    expect(s.wsCalls).toEqual(wsCalls);
    expect(s.calls.map((c) => c.cmd)).toEqual(["list_drones"]);
  });

  it("a failed sweep keeps the list and reads live", async () => {
    let fail = false;
    const h = harness({
      list_drones: () => {
        if (fail) throw "sweep failed";
        return { subnets: [], drones: [summary(KEY_A, "10.77.1.10")] };
      },
      poll_drone: () => ({ kind: "unreachable" }),
    });
    h.store.subscribe(() => undefined);
    await h.settle();
    fail = true;
    await h.advance(10_000);
    expect(h.store.snapshot()).toMatchObject({ state: "live", scanning: false, subnets: [] });
    expect(h.drone(KEY_A)?.status).toBe("online");
  });
});
