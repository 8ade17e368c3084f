// The fleet store's test harness: a fake backend answering by command, a fake clock with its
// interval timers, and a fake workspace; every call is recorded.

import type { CommandName, DroneSummary, PollOutcome, ResultOf, ArgsOf } from "../lib/contract";
import type { Invoke } from "../lib/bridge";
import type { PublicDrone } from "../model/service";
import { FleetStore, type FleetWorkspace } from "./store";

export type Handler<C extends CommandName> = (args: ArgsOf<C>) => ResultOf<C> | Promise<ResultOf<C>>;
export type Handlers = { [C in CommandName]?: Handler<C> };

export const KEY_A = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1";
export const KEY_B = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2";
export const MIN = 60_000;

export function summary(hkey: string, address: string, medium: "ethernet" | "wifi" | "public" = "ethernet", latency = 3): DroneSummary {
  return { hkey, routes: [{ address, latency_ms: latency, reachable: true, iface: "", medium }], online: true, last_seen_s: 0 };
}

export const reporting = (over: Record<string, unknown> = {}): PollOutcome => ({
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

export function harness(handlers: Handlers, opts: { publicDrones?: PublicDrone[]; active?: string | null } = {}) {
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

export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

/** Answers to the slower reads that change nothing the test looks at. */
export const quiet = {
  probe_modules: () => ({ ids: ["corvel"], probed: true }),
  read_settings: () => Promise.reject("x"),
  read_setting_values: () => Promise.reject("x"),
  pub_status: () => ({ active: false, host: "", expires_in_s: null, ssh_port: null }),
  sd_locked: () => true,
} satisfies Handlers;
