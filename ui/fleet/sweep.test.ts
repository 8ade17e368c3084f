import type { ResultOf } from "../lib/contract";
import { KEY_A, KEY_B, MIN, deferred, harness, quiet, reporting, summary } from "./storeHarness";

describe("fleet store: sweep", () => {
  it("runs one sweep at a time", async () => {
    const list = deferred<ResultOf<"list_drones">>();
    const h = harness({ list_drones: () => list.promise });
    const seen: boolean[] = [];
    h.store.watch(() => seen.push(h.store.snapshot().scanning));
    void h.store.sweep();
    void h.store.sweep();
    await h.settle();
    expect(h.count("list_drones")).toBe(1);
    expect(h.store.snapshot().scanning).toBe(true);
    list.resolve({ subnets: [], drones: [] });
    await h.settle();
    expect(h.store.snapshot().scanning).toBe(false);
    expect(seen[0]).toBe(true);
    void h.store.sweep();
    await h.settle();
    expect(h.count("list_drones")).toBe(2);
  });

  it("lands the polls finished while it ran with its own list, in one change", async () => {
    // A answers its first poll at once; every other poll waits for the end of the test.
    const hang = deferred<ResultOf<"poll_drone">>();
    let answered = false;
    let list = deferred<ResultOf<"list_drones">>();
    const h = harness({
      ...quiet,
      list_drones: () => list.promise,
      poll_drone: (a) => {
        if (answered || !a.addresses.includes("10.77.1.10")) return hang.promise;
        answered = true;
        return reporting({ battery_pct: 55 });
      },
    });
    const listed = { subnets: [], drones: [summary(KEY_A, "10.77.1.10"), summary(KEY_B, "10.77.1.11")] };
    void h.store.sweep();
    list.resolve(listed);
    for (let i = 0; i < 5; i++) await h.settle();
    // A's poll is in; B's still runs, so the cycle has not drawn A's yet.
    expect(h.store.snapshot().drones.find((d) => d.uuid === KEY_A)?.battery).not.toBe(55);
    list = deferred();
    void h.store.sweep();
    await h.settle();
    let changes = 0;
    h.store.watch(() => changes++);
    list.resolve(listed);
    for (let i = 0; i < 5; i++) await h.settle();
    expect(changes).toBe(1);
    const snap = h.store.snapshot();
    expect([snap.scanning, snap.drones.find((d) => d.uuid === KEY_A)?.battery]).toEqual([false, 55]);
    hang.resolve({ kind: "unreachable" });
    await h.settle();
  });

  it("a drone unseen for 179 minutes stays offline; at 180 it is forgotten unless a workspace address is bound to it", async () => {
    let listed = [summary(KEY_A, "10.77.1.10"), summary(KEY_B, "10.77.1.11")];
    const h = harness({ list_drones: () => ({ subnets: ["10.77.1.0/24"], drones: listed }), discover_drone: () => Promise.reject("no"), probe_modules: () => ({ ids: [], probed: false }) }, { publicDrones: [{ address: "b.pub.example", key: KEY_B }] });
    await h.store.sweep();
    const start = h.now;
    // B's workspace address put it on the list before the sweep found A: it keeps its place.
    expect(h.store.snapshot().drones.map((d) => [d.uuid, d.status])).toEqual([
      [KEY_B, "online"],
      [KEY_A, "online"],
    ]);
    listed = [];
    h.setNow(start + 179 * MIN + 29_000);
    await h.store.sweep();
    expect(h.drone(KEY_A)).toMatchObject({ status: "offline", lastSeenMin: 179, linkQuality: 0, mavlink: false, battery: null });
    expect(h.drone(KEY_A)!.connections.every((c) => !c.reachable)).toBe(true);
    h.setNow(start + 180 * MIN);
    await h.store.sweep();
    expect(h.drone(KEY_A)).toBeUndefined();
    expect(h.drone(KEY_B)).toMatchObject({ status: "offline", lastSeenMin: 180 });
  });

  it("keeps discovery's connections and status but the record's own fields", async () => {
    const h = harness({
      list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10")] }),
      poll_drone: () => reporting(),
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => Promise.reject("timeout"),
      read_setting_values: () => Promise.reject("timeout"),
      pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
    });
    await h.store.sweep();
    await h.settle();
    expect(h.drone(KEY_A)).toMatchObject({ battery: 80, modules: ["corvel"], unpolled: false });
    await h.store.sweep();
    expect(h.drone(KEY_A)).toMatchObject({ battery: 80, modules: ["corvel"], status: "online" });
  });

  it("two backend records of one drone become one, with both connections", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10"), summary(KEY_A, "10.77.2.10", "wifi", 40)] }) });
    await h.store.sweep();
    expect(h.store.snapshot().drones).toHaveLength(1);
    expect(h.drone(KEY_A)!.connections.map((c) => c.kind)).toEqual(["ethernet", "wifi"]);
  });

  it("keeps each drone's place when its status changes; a new drone joins at the end", async () => {
    let listed = [KEY_A, KEY_B];
    const h = harness({ ...quiet, list_drones: () => ({ subnets: [], drones: listed.map((k, i) => summary(k, `10.77.1.${10 + i}`)) }), poll_drone: () => ({ kind: "unreachable" }) });
    const KEY_C = "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3";
    await h.store.sweep();
    listed = [KEY_B];
    await h.store.sweep();
    expect(h.store.snapshot().drones.map((d) => [d.uuid, d.status])).toEqual([
      [KEY_A, "offline"],
      [KEY_B, "online"],
    ]);
    listed = [KEY_C, KEY_B, KEY_A];
    await h.store.sweep();
    expect(h.store.snapshot().drones.map((d) => d.uuid)).toEqual([KEY_A, KEY_B, KEY_C]);
  });
});

describe("fleet store: public-address check", () => {
  it("a drone only its module services answer for stays verified for 45 s after the last success", async () => {
    let probe = true;
    const h = harness(
      {
        list_drones: () => ({ subnets: [], drones: [] }),
        discover_drone: () => Promise.reject("no identity answer"),
        probe_modules: () => (probe ? { ids: ["corvel"], probed: true } : { ids: [], probed: false }),
      },
      { publicDrones: [{ address: "d7.pub.example", key: KEY_A }] },
    );
    await h.store.sweep();
    expect(h.drone(KEY_A)).toMatchObject({ status: "online", modules: ["corvel"], lastSeenMin: 0 });
    expect(h.drone(KEY_A)!.connections).toEqual([{ kind: "public", address: "d7.pub.example", latencyMs: 0, reachable: true }]);
    probe = false;
    const t0 = h.now;
    h.setNow(t0 + 44_000);
    await h.store.sweep();
    expect(h.drone(KEY_A)!.status).toBe("online");
    h.setNow(t0 + 45_000);
    await h.store.sweep();
    expect(h.drone(KEY_A)!.status).toBe("offline");
    expect(h.drone(KEY_A)!.connections[0].reachable).toBe(false);
  });
});
