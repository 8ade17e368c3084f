import type { PollOutcome } from "../lib/contract";
import { POLL_LANES } from "./core";
import { LINK_GRACE_MS } from "./restarts";
import { KEY_A, KEY_B, deferred, harness, quiet, reporting, summary } from "./storeHarness";

describe("fleet store: poll cycle", () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => summary(i.toString(16).padStart(32, "0"), `10.77.1.${10 + i}`));

  it("polls at most POLL_LANES drones at once and works through the rest", async () => {
    const fleet = POLL_LANES + 8;
    const waiting: ((v: PollOutcome) => void)[] = [];
    let inFlight = 0;
    let most = 0;
    const h = harness({
      list_drones: () => ({ subnets: [], drones: many(fleet) }),
      poll_drone: () => {
        inFlight++;
        most = Math.max(most, inFlight);
        return new Promise<PollOutcome>((r) => waiting.push((v) => (inFlight--, r(v))));
      },
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => Promise.reject("x"),
      read_setting_values: () => Promise.reject("x"),
      pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
      sd_locked: () => null,
    });
    await h.store.sweep();
    expect(h.count("poll_drone")).toBe(POLL_LANES);
    while (waiting.length) {
      waiting.shift()!(reporting());
      await h.settle();
    }
    expect(h.count("poll_drone")).toBe(fleet);
    expect(most).toBe(POLL_LANES);
    expect(h.store.snapshot().drones.every((d) => !d.unpolled)).toBe(true);
  });

  it("a cycle longer than the tick still shows what it has read at every tick, in one change", async () => {
    const waiting: ((v: PollOutcome) => void)[] = [];
    const h = harness({
      list_drones: () => ({ subnets: [], drones: many(14) }),
      poll_drone: () => new Promise<PollOutcome>((r) => waiting.push(r)),
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => Promise.reject("x"),
      read_setting_values: () => Promise.reject("x"),
      pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
      sd_locked: () => null,
    });
    let changes = 0;
    h.store.subscribe(() => changes++);
    await h.settle();
    changes = 0;
    // Three polls answer; the cycle is still busy with the other eleven.
    for (const answer of waiting.splice(0, 3)) answer(reporting());
    await h.settle();
    const polled = () => h.store.snapshot().drones.filter((d) => !d.unpolled).length;
    expect([polled(), changes]).toEqual([0, 0]);
    await h.advance(2_500);
    expect([polled(), changes]).toEqual([3, 1]);
    // The next tick with nothing new read draws nothing.
    await h.advance(2_500);
    expect(changes).toBe(1);
    while (waiting.length) {
      waiting.shift()!(reporting());
      await h.settle();
    }
    expect(polled()).toBe(14);
  });

  it("a drone listed while a cycle works through the fleet is read next, not after the whole fleet", async () => {
    const waiting: ((v: PollOutcome) => void)[] = [];
    const polled: string[] = [];
    const fleet = POLL_LANES + 8;
    let listed = fleet;
    const h = harness({
      list_drones: () => ({ subnets: [], drones: many(listed) }),
      poll_drone: ({ addresses }) => {
        polled.push(addresses[0]);
        return new Promise<PollOutcome>((r) => waiting.push(r));
      },
      ...quiet,
    });
    await h.store.sweep();
    expect(polled.length).toBe(POLL_LANES);
    // Eight drones still wait in the cycle when the next sweep lists one more.
    listed = fleet + 1;
    await h.store.sweep();
    waiting.shift()!(reporting());
    await h.settle();
    expect(polled.slice(POLL_LANES)).toEqual([`10.77.1.${10 + fleet}`]);
    // The rest of the cycle follows, each drone once.
    while (waiting.length) {
      waiting.shift()!(reporting());
      await h.settle();
    }
    expect(polled.length).toBe(fleet + 1);
    expect(new Set(polled).size).toBe(fleet + 1);
  });

  it("skips a drone whose poll still runs; the others keep their rhythm", async () => {
    const hung = "0".repeat(31) + "3";
    const polled: string[] = [];
    const h = harness({
      list_drones: () => ({ subnets: [], drones: many(8) }),
      poll_drone: ({ addresses }) => {
        polled.push(addresses[0]);
        return addresses[0] === "10.77.1.13" ? new Promise<PollOutcome>(() => undefined) : reporting();
      },
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => Promise.reject("x"),
      read_setting_values: () => Promise.reject("x"),
      pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
    });
    h.store.subscribe(() => undefined);
    await h.settle();
    expect(polled.filter((a) => a === "10.77.1.13")).toHaveLength(1);
    for (let cycle = 0; cycle < 3; cycle++) await h.advance(2_500);
    // 7 drones answered in every one of the 4 cycles; the hung one was asked once.
    expect(polled.filter((a) => a === "10.77.1.13")).toHaveLength(1);
    expect(polled.filter((a) => a === "10.77.1.10")).toHaveLength(4);
    expect(polled).toHaveLength(1 + 7 * 4);
    expect(h.drone(hung)!.unpolled).toBe(true);
    expect(h.drone("0".repeat(32))!.unpolled).toBe(false);
  });

  it("reads modules every 4 s, SD every 3 s, settings every 5 s and the public address every 10 s", async () => {
    const h = harness({
      list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10")] }),
      poll_drone: () => reporting({ sd_locked: null }),
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => ({ values: { a: "1" }, schema: {}, fingerprint: "f" }),
      read_setting_values: () => ({ values: { a: "2" }, fingerprint: "g" }),
      pub_status: () => ({ active: true, host: "a.pub.example", expires_in_s: 600, ssh_port: null }),
      sd_locked: () => false,
    });
    await h.store.sweep(); // and its cycle at 0 s
    await h.settle();
    const t0 = h.now;
    for (let i = 1; i <= 8; i++) {
      h.setNow(t0 + i * 2_500); // cycles at 2.5, 5, ..., 20 s
      h.store.pollCycle();
      await h.settle();
    }
    expect(h.count("poll_drone")).toBe(9);
    expect(h.count("probe_modules")).toBe(5); // 0, 5, 10, 15, 20
    expect(h.count("sd_locked")).toBe(5); // 0, 5, 10, 15, 20
    expect(h.count("read_settings")).toBe(1);
    expect(h.count("read_setting_values")).toBe(4); // 5, 10, 15, 20: the schema is known
    expect(h.count("pub_status")).toBe(3); // 0, 10, 20
    expect(h.drone(KEY_A)).toMatchObject({ config: "g", configRead: "ok", configValues: { a: "2" }, configFields: {}, sdLocked: false, pubAddr: "a.pub.example", pubExpiresMin: 10 });
    const pub = h.drone(KEY_A)!.connections.find((c) => c.kind === "public");
    expect(pub).toMatchObject({ address: "a.pub.example", latencyMs: 0 });
  });

  it("an SD state in the status answer spares the SD read; a forced poll reads everything", async () => {
    const h = harness({
      list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10")] }),
      poll_drone: () => reporting({ sd_locked: false }),
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => ({ values: {}, schema: {}, fingerprint: "f" }),
      read_setting_values: () => ({ values: {}, fingerprint: "f" }),
      pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
      sd_locked: () => true,
    });
    await h.store.sweep();
    await h.settle();
    expect(h.count("sd_locked")).toBe(0);
    expect(h.drone(KEY_A)!.sdLocked).toBe(false);
    const before = { modules: h.count("probe_modules"), pub: h.count("pub_status") };
    await h.store.refresh(KEY_A);
    expect(h.count("probe_modules")).toBe(before.modules + 1);
    expect(h.count("pub_status")).toBe(before.pub + 1);
    expect(h.count("read_setting_values")).toBe(1);
  });

  it("after a settings write the drone's settings are read again in full", async () => {
    const h = harness({
      list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10")] }),
      poll_drone: () => reporting(),
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => ({ values: { a: "1" }, schema: {}, fingerprint: "f" }),
      pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
    });
    await h.store.sweep();
    await h.settle();
    await h.store.refreshAfterWrite([KEY_A]);
    expect(h.count("read_settings")).toBe(2);
  });

  it("a locked drone: its settings read as locked and are not kept", async () => {
    const h = harness({
      list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10")] }),
      poll_drone: () => ({ kind: "needs_password" }),
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => Promise.reject("needs password"),
      read_setting_values: () => Promise.reject("needs password"),
      pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
      sd_locked: () => null,
    });
    await h.store.sweep();
    await h.settle();
    expect(h.drone(KEY_A)).toMatchObject({ password: true, uiUnlocked: false, configRead: "locked", unpolled: false });
  });

  it("replaces only the records that changed", async () => {
    let alt = 100;
    const h = harness({
      list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10"), summary(KEY_B, "10.77.1.11")] }),
      poll_drone: ({ addresses }) => reporting({ altitude_m: addresses[0] === "10.77.1.10" ? alt : 5 }),
      probe_modules: () => ({ ids: ["corvel"], probed: true }),
      read_settings: () => Promise.reject("x"),
      read_setting_values: () => Promise.reject("x"),
      pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
      sd_locked: () => true,
    });
    let told = 0;
    h.store.subscribe(() => told++);
    await h.settle();
    // A second answer gives the ground speed; from then on an unchanged drone stays the same.
    await h.advance(2_500);
    const [a1, b1] = h.store.snapshot().drones;
    alt = 120;
    told = 0;
    await h.advance(2_500);
    const [a2, b2] = h.store.snapshot().drones;
    expect(a2).not.toBe(a1);
    expect(a1.altitudeM).toBe(100); // the old record was not touched
    expect(a2.altitudeM).toBe(120);
    expect(b2).toBe(b1);
    expect(told).toBe(1);
  });

  it("offline drones and drones without a reachable route are not polled", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: () => Promise.reject("no"), probe_modules: () => ({ ids: [], probed: false }) }, { publicDrones: [{ address: "x.example", key: null }] });
    h.store.subscribe(() => undefined);
    await h.settle();
    await h.advance(5_000);
    expect(h.count("poll_drone")).toBe(0);
  });
});

describe("fleet store: what the answers tell over time", () => {
  it("ground speed: none from one position, then the distance flown over the time between answers", async () => {
    // 7 m/s due north: 17.5 m between answers 2.5 s apart.
    const start = 1_000_000;
    const h = harness({
      ...quiet,
      list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10")] }),
      poll_drone: () => reporting({ lat: 50.45 + (((h.now - start) / 1000) * 7) / 111_195, lng: 30.52 }),
    });
    h.store.subscribe(() => undefined);
    await h.settle();
    expect(h.drone(KEY_A)?.speedMs).toBeNull();
    await h.advance(2_500);
    expect(h.drone(KEY_A)?.speedMs).toBeCloseTo(7, 1);
    await h.advance(7_500);
    expect(h.drone(KEY_A)?.speedMs).toBeCloseTo(7, 1);
  });

  it("a drone without a position has no ground speed", async () => {
    const h = harness({ ...quiet, list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10")] }), poll_drone: () => reporting({ lat: null, lng: null }) });
    h.store.subscribe(() => undefined);
    await h.advance(5_000);
    expect(h.drone(KEY_A)?.speedMs).toBeNull();
  });

  it("a restart reads restarting until the drone answers after going quiet, and its link is held a while longer", async () => {
    let up = true;
    let latency = 3;
    const h = harness({
      ...quiet,
      list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10", "ethernet", latency)] }),
      poll_drone: () => (up ? reporting() : { kind: "unreachable" }),
    });
    h.store.subscribe(() => undefined);
    await h.settle();
    expect(h.drone(KEY_A)?.linkQuality).toBe(97);
    h.store.markRestarting(KEY_A);
    expect(h.drone(KEY_A)?.restarting).toBe(true);
    // It still answers once before going down: that is not the end of the restart.
    await h.advance(2_500);
    expect(h.drone(KEY_A)?.restarting).toBe(true);
    up = false;
    await h.advance(10_000);
    expect(h.drone(KEY_A)).toMatchObject({ restarting: true, status: "online" });
    // Back, but slow at first: the link is not judged from that.
    up = true;
    latency = 900;
    await h.advance(2_500);
    expect(h.drone(KEY_A)?.restarting).toBeUndefined();
    await h.advance(10_000);
    expect(h.drone(KEY_A)?.linkQuality).toBe(97);
    // Past the grace the measure holds again.
    await h.advance(LINK_GRACE_MS);
    expect(h.drone(KEY_A)?.linkQuality).toBe(30);
  });

  it("a drone shut down from the page reads so until it answers after going quiet", async () => {
    let up = true;
    const h = harness({
      ...quiet,
      list_drones: () => ({ subnets: [], drones: up ? [summary(KEY_A, "10.77.1.10")] : [] }),
      poll_drone: () => (up ? reporting() : { kind: "unreachable" }),
    });
    h.store.subscribe(() => undefined);
    await h.settle();
    h.store.markShutDown(KEY_A);
    expect(h.drone(KEY_A)?.shutDown).toBe(true);
    // An answer while it is still going down does not end it.
    await h.advance(2_500);
    expect(h.drone(KEY_A)?.shutDown).toBe(true);
    up = false;
    await h.advance(60_000);
    expect(h.drone(KEY_A)).toMatchObject({ shutDown: true, status: "offline" });
    // Powered on again: found by the sweep, then read by the poll.
    up = true;
    await h.advance(12_500);
    expect(h.drone(KEY_A)?.status).toBe("online");
    expect(h.drone(KEY_A)?.shutDown).toBeUndefined();
  });

  it("notes when each drone's telemetry was last read, and only answers that carried it count", async () => {
    let answer: PollOutcome = reporting();
    const h = harness({ ...quiet, list_drones: () => ({ subnets: [], drones: [summary(KEY_A, "10.77.1.10")] }), poll_drone: () => answer });
    expect(h.store.valuesAt(KEY_A)).toBeNull();
    h.store.subscribe(() => undefined);
    await h.settle();
    const first = h.store.valuesAt(KEY_A);
    expect(first).not.toBeNull();
    await h.advance(2_500);
    const read = h.store.valuesAt(KEY_A)!;
    expect(read).toBeGreaterThan(first!);
    // The core service answers, its telemetry has stopped: the time stays where it was.
    answer = reporting({ reporting: false });
    await h.advance(7_500);
    expect(h.store.valuesAt(KEY_A)).toBe(read);
    expect(h.drone(KEY_A)?.status).toBe("online");
    answer = { kind: "unreachable" };
    await h.advance(2_500);
    expect(h.store.valuesAt(KEY_A)).toBe(read);
    answer = reporting();
    await h.advance(2_500);
    expect(h.store.valuesAt(KEY_A)!).toBeGreaterThan(read);
  });

  it("a drone back from offline has no telemetry stream flag until it is read again", async () => {
    let listed = true;
    const poll = deferred<PollOutcome>();
    let answer: () => Promise<PollOutcome> | PollOutcome = () => reporting();
    const h = harness({ ...quiet, list_drones: () => ({ subnets: [], drones: listed ? [summary(KEY_A, "10.77.1.10")] : [] }), poll_drone: () => answer() });
    h.store.subscribe(() => undefined);
    await h.settle();
    listed = false;
    await h.advance(10_000);
    expect(h.drone(KEY_A)).toMatchObject({ status: "offline", mavlink: false, stale: true });
    listed = true;
    answer = () => poll.promise;
    await h.advance(10_000);
    expect(h.drone(KEY_A)).toMatchObject({ status: "online", mavlink: false, stale: true });
    poll.resolve(reporting());
    await h.settle();
    expect(h.drone(KEY_A)).toMatchObject({ mavlink: true });
    expect(h.drone(KEY_A)?.stale).toBeUndefined();
  });
});
