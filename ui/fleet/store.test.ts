import type { ArgsOf, CommandName, DroneSummary, PollOutcome, ResultOf } from "../lib/contract";
import type { Invoke } from "../lib/bridge";
import type { PublicDrone } from "../model/service";
import { addressHash } from "./records";
import { LINK_GRACE_MS } from "./restarts";
import { FleetStore, type FleetWorkspace } from "./store";

// A fake backend answering by command, a fake clock with its interval timers, and a fake
// workspace; every call is recorded.

type Handler<C extends CommandName> = (args: ArgsOf<C>) => ResultOf<C> | Promise<ResultOf<C>>;
type Handlers = { [C in CommandName]?: Handler<C> };

const KEY_A = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1";
const KEY_B = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2";
const MIN = 60_000;

function summary(hkey: string, address: string, medium: "ethernet" | "wifi" | "public" = "ethernet", latency = 3): DroneSummary {
  return { hkey, routes: [{ address, latency_ms: latency, reachable: true, iface: "", medium }], online: true, last_seen_s: 0 };
}

const reporting = (over: Record<string, unknown> = {}): PollOutcome => ({
  kind: "ok",
  reporting: true,
  build: null,
  build_tag: "board-7",
  pack_attached: true,
  battery_pct: 80,
  battery_v: 15,
  current_a: 2,
  cpu_pct: 20,
  temp_c: 40,
  free_gb: null,
  altitude_m: 100,
  climb_ms: 0,
  roll_deg: 0,
  pitch_deg: 0,
  heading_deg: 90,
  flight_mode: null,
  build_date: null,
  mavlink: true,
  sd_locked: true,
  password_set: true,
  camera: true,
  camera_streaming: true,
  lat: 50.45,
  lng: 30.52,
  predicted: false,
  errors: [],
  warnings: [],
  notes: [],
  ...over,
});

function harness(handlers: Handlers, opts: { sample?: boolean; publicDrones?: PublicDrone[]; active?: string | null } = {}) {
  let now = 1_000_000;
  const timers: { ms: number; fn: () => void; next: number; on: boolean }[] = [];
  const calls: { cmd: CommandName; args: unknown }[] = [];
  const invoke = ((cmd: CommandName, args: unknown) => {
    calls.push({ cmd, args });
    const h = handlers[cmd] as ((a: unknown) => unknown) | undefined;
    if (!h) return Promise.reject(`no handler for ${cmd}`);
    try {
      return Promise.resolve(h(args));
    } catch (e) {
      return Promise.reject(e);
    }
  }) as unknown as Invoke;
  let active = opts.active === undefined ? "ws-1" : opts.active;
  const watchers = new Set<() => void>();
  const wsCalls: string[] = [];
  const publicDrones: PublicDrone[] = [...(opts.publicDrones ?? [])];
  const ws: FleetWorkspace = {
    active: () => active,
    watch: (fn) => {
      watchers.add(fn);
      return () => void watchers.delete(fn);
    },
    list: async (w) => {
      wsCalls.push("list " + w);
      return publicDrones.map((p) => ({ ...p }));
    },
    add: async (w, address, key) => {
      wsCalls.push(`add ${w} ${address} ${key}`);
      const had = publicDrones.find((p) => p.address === address);
      if (had) {
        if (key) had.key = key;
        return { ...had };
      }
      publicDrones.push({ address, key });
      return { address, key };
    },
    remove: async (w, address) => {
      wsCalls.push(`remove ${w} ${address}`);
      const i = publicDrones.findIndex((p) => p.address === address);
      if (i < 0) throw new Error("notFoundOnServer");
      publicDrones.splice(i, 1);
    },
  };
  const store = new FleetStore({
    invoke,
    now: () => now,
    every: (ms, fn) => {
      const t = { ms, fn, next: now + ms, on: true };
      timers.push(t);
      return () => void (t.on = false);
    },
    sample: () => opts.sample ?? false,
    workspace: ws,
  });
  const settle = async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  };
  return {
    store,
    calls,
    wsCalls,
    publicDrones,
    count: (cmd: CommandName) => calls.filter((c) => c.cmd === cmd).length,
    settle,
    /** Moves the clock, firing due timers on the way. */
    async advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = timers.filter((t) => t.on && t.next <= end).sort((a, b) => a.next - b.next)[0];
        if (!due) break;
        now = due.next;
        due.next += due.ms;
        due.fn();
        await settle();
      }
      now = end;
      await settle();
    },
    setNow: (t: number) => void (now = t),
    get now() {
      return now;
    },
    setActive(w: string | null) {
      active = w;
      for (const fn of [...watchers]) fn();
    },
    timersRunning: () => timers.filter((t) => t.on).length,
    drone: (uuid: string) => store.snapshot().drones.find((d) => d.uuid === uuid),
  };
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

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

    const s = harness({}, { sample: true });
    s.store.subscribe(() => undefined);
    await s.settle();
    expect(s.timersRunning()).toBe(0);
    expect(s.calls).toEqual([]);
    expect(s.store.snapshot().state).toBe("mock");
    expect(s.store.snapshot().drones.length).toBeGreaterThan(5);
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
});

describe("fleet store: public addresses", () => {
  it("binds the workspace's addresses: a placeholder until the drone answers, then the drone, registered with its key", async () => {
    let answers = false;
    const h = harness(
      {
        list_drones: () => ({ subnets: [], drones: [] }),
        discover_drone: ({ address }) => (answers ? summary(KEY_A, address, "public", 35) : Promise.reject("timed out")),
        probe_modules: () => ({ ids: [], probed: false }),
      },
      { publicDrones: [{ address: "d7.pub.example", key: null }] },
    );
    await h.store.sweep();
    expect(h.store.snapshot().drones.map((d) => [d.uuid, d.id, d.group, d.status])).toEqual([["pending:d7.pub.example", "P-" + addressHash("d7.pub.example").slice(0, 6).toUpperCase(), "Workspace", "offline"]]);
    answers = true;
    await h.store.sweep();
    expect(h.wsCalls).toContain(`add ws-1 d7.pub.example ${KEY_A}`);
    const drones = h.store.snapshot().drones;
    expect(drones.map((d) => d.uuid)).toEqual([KEY_A]);
    expect(drones[0]).toMatchObject({ status: "online", id: "A1A1A1A1" });
    expect(drones[0].connections).toEqual([{ kind: "public", address: "d7.pub.example", latencyMs: 35, reachable: true }]);
    expect(h.store.isWorkspaceDrone(KEY_A)).toBe(true);
    // Registered once: the next sweep finds the same key.
    await h.store.sweep();
    expect(h.wsCalls.filter((c) => c.startsWith("add"))).toHaveLength(1);
  });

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

  it("adds a drone by its public address, and removes it again", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: () => Promise.reject("no"), probe_modules: () => ({ ids: [], probed: false }) });
    await expect(h.store.add("not a host!")).rejects.toThrow("enter a valid hostname or IP address");
    const r = await h.store.add("  HTTP://Drone-7.Example.NET/path ");
    expect(r).toMatchObject({ uuid: "pending:drone-7.example.net", group: "Workspace" });
    expect(h.wsCalls).toContain("add ws-1 drone-7.example.net null");
    expect(h.store.snapshot().state).toBe("live");
    await h.settle();
    expect(h.count("discover_drone")).toBe(2); // asked at once, then the sweep it started
    expect(await h.store.remove("pending:drone-7.example.net")).toBe(true);
    expect(h.wsCalls).toContain("remove ws-1 drone-7.example.net");
    expect(h.store.snapshot().drones).toEqual([]);
  });

  it("a drone that answers at the address it is added by appears under its own name at once, registered with its key", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: ({ address }) => summary(KEY_A, address, "public", 20), probe_modules: () => ({ ids: [], probed: false }) });
    const names: string[] = [];
    h.store.watch(() => names.push(...h.store.snapshot().drones.map((d) => d.name)));
    const r = await h.store.add("raven.pub.example");
    expect(r).toMatchObject({ uuid: KEY_A, id: "A1A1A1A1" });
    expect(h.wsCalls.filter((c) => c.startsWith("add"))).toEqual(["add ws-1 raven.pub.example null", `add ws-1 raven.pub.example ${KEY_A}`]);
    await h.settle();
    expect(h.drone(KEY_A)).toMatchObject({ status: "online" });
    expect(new Set(names)).toEqual(new Set([r.name]));
    expect(h.store.snapshot().drones).toHaveLength(1);
  });

  it("cannot add without a workspace; removes only workspace drones; passes the service's errors on", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [summary(KEY_B, "10.77.1.11")] }) }, { active: null });
    await expect(h.store.add("drone-7.example.net")).rejects.toThrow("noWorkspaceYet");
    await h.store.sweep();
    expect(await h.store.remove(KEY_B)).toBe(false);
    expect(h.drone(KEY_B)).toBeDefined();

    const w = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: () => Promise.reject("no"), probe_modules: () => ({ ids: [], probed: false }) }, { publicDrones: [{ address: "gone.example", key: null }] });
    await w.store.sweep();
    w.publicDrones.length = 0; // deleted elsewhere meanwhile
    await expect(w.store.remove("pending:gone.example")).rejects.toThrow("notFoundOnServer");
    expect(w.store.snapshot().drones).toHaveLength(1);
  });

  it("follows the active workspace: its addresses only", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: () => Promise.reject("no"), probe_modules: () => ({ ids: [], probed: false }) }, { publicDrones: [{ address: "one.example", key: null }] });
    h.store.subscribe(() => undefined);
    await h.settle();
    expect(h.store.snapshot().drones.map((d) => d.uuid)).toEqual(["pending:one.example"]);
    h.publicDrones.splice(0, 1, { address: "two.example", key: null });
    h.setActive("ws-2");
    await h.settle();
    expect(h.wsCalls).toContain("list ws-2");
    expect(h.store.snapshot().drones.map((d) => d.uuid)).toEqual(["pending:two.example"]);
    h.setActive(null);
    await h.settle();
    expect(h.store.snapshot().drones).toEqual([]);
  });

  it("asks the workspace for its addresses at most every 30 s", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }) });
    h.store.subscribe(() => undefined);
    await h.settle();
    await h.advance(25_000);
    expect(h.wsCalls.filter((c) => c.startsWith("list"))).toHaveLength(1);
    await h.advance(10_000);
    expect(h.wsCalls.filter((c) => c.startsWith("list"))).toHaveLength(2);
  });
});

describe("fleet store: poll cycle", () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => summary(i.toString(16).padStart(32, "0"), `10.77.1.${10 + i}`));

  it("polls at most 6 drones at once and works through the rest", async () => {
    const waiting: ((v: PollOutcome) => void)[] = [];
    let inFlight = 0;
    let most = 0;
    const h = harness({
      list_drones: () => ({ subnets: [], drones: many(14) }),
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
    expect(h.count("poll_drone")).toBe(6);
    while (waiting.length) {
      waiting.shift()!(reporting());
      await h.settle();
    }
    expect(h.count("poll_drone")).toBe(14);
    expect(most).toBe(6);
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
  const quiet = {
    probe_modules: () => ({ ids: ["corvel"], probed: true }),
    read_settings: () => Promise.reject("x"),
    read_setting_values: () => Promise.reject("x"),
    pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
    sd_locked: () => true,
  } satisfies Handlers;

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
