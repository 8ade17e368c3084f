import type { Invoke } from "../lib/bridge";
import type { DroneRecord } from "../model/types";
import type { ActivityDraft } from "../model/types";
import { lookup } from "../i18n";
import { blankRecord } from "../fleet/records";
import { NO_ROUTE, PUB_WAIT_MS, runOperation, showsPublic, type RunDeps, type RunRequest } from "./run";

const key = (n: number) => String(n).repeat(32).slice(0, 32);
function drone(n: number, p: Partial<DroneRecord> = {}): DroneRecord {
  return {
    ...blankRecord(key(n)),
    status: "online",
    connections: [{ kind: "ethernet", address: `10.0.0.${n}`, latencyMs: 3, reachable: true }],
    modules: ["corvel"],
    uiUnlocked: true,
    ...p,
  };
}
const idOf = (n: number) => key(n).slice(0, 8).toUpperCase();

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** A fake world: drones in a store, commands answered by `answer`, a clock that sleeping moves. */
function world(drones: DroneRecord[], answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  let now = 0;
  let list = drones;
  const calls: Call[] = [];
  const events: string[] = [];
  const records: ActivityDraft[] = [];
  const patches: [string, Partial<DroneRecord>][] = [];
  const refreshed: string[] = [];
  const restarting: string[] = [];
  const shutDown: string[] = [];
  const invoke = (async (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    const a = answer(cmd, args);
    if (a instanceof Error) throw a.message;
    return a;
  }) as unknown as Invoke;
  const deps: RunDeps = {
    invoke,
    drones: () => list,
    refresh: async (uuid) => {
      refreshed.push(uuid);
      events.push("refresh " + uuid.slice(0, 1));
    },
    restarting: (uuid) => restarting.push(uuid),
    shutDown: (uuid) => shutDown.push(uuid),
    patch: (id, c) => {
      patches.push([id, c]);
      events.push("patch " + id);
    },
    toast: (text) => events.push("toast " + text),
    record: (d) => records.push(d),
    sleep: async (ms) => {
      now += ms;
    },
    now: () => now,
    t: (k, v) => lookup("EN", k, v),
  };
  return {
    deps,
    calls,
    events,
    records,
    patches,
    refreshed,
    restarting,
    shutDown,
    now: () => now,
    setDrones: (next: DroneRecord[]) => (list = next),
  };
}

const names = (ns: number[]) => Object.fromEntries(ns.map((n) => [idOf(n), `d${n}`]));
const request = (op: RunRequest["op"], ns: number[], extra: Partial<RunRequest> = {}): RunRequest => ({
  op,
  targets: ns.map(idOf),
  names: names(ns),
  password: "",
  minutes: 0,
  ...extra,
});

describe("running an operation", () => {
  it("runs on every drone, reports done, password refusals and failures in that order", async () => {
    const w = world([drone(1), drone(2), drone(3), drone(4, { connections: [{ kind: "wifi", address: "10.0.0.4", latencyMs: 1, reachable: false }] }), drone(5)], (cmd, a) => {
      if (cmd !== "run_op") return null;
      if (a.address === "10.0.0.2") return { kind: "needs_password" };
      if (a.address === "10.0.0.3") return { kind: "failed", detail: "500 Internal Server Error" };
      if (a.address === "10.0.0.5") return new Error("bridge answered 502");
      return { kind: "done" };
    });
    let closed = false;
    const out = await runOperation(request("passwordClear", [1, 2, 3, 4, 5]), w.deps, () => {
      closed = true;
      w.events.push("close");
    });
    expect(closed).toBe(true);
    expect(w.calls.filter((c) => c.cmd === "run_op").map((c) => c.args)).toEqual([
      { op: "passwordClear", address: "10.0.0.1", arg: null, ttlMin: null },
      { op: "passwordClear", address: "10.0.0.2", arg: null, ttlMin: null },
      { op: "passwordClear", address: "10.0.0.3", arg: null, ttlMin: null },
      { op: "passwordClear", address: "10.0.0.5", arg: null, ttlMin: null },
    ]);
    expect(out.map((r) => r.outcome)).toEqual([
      { kind: "done" },
      { kind: "needs_password" },
      { kind: "failed", text: "500 Internal Server Error" },
      { kind: "failed", text: NO_ROUTE },
      { kind: "failed", text: "bridge answered 502" },
    ]);
    expect(w.events).toEqual([
      "close",
      `patch ${idOf(1)}`,
      "refresh 1",
      "toast Password removed from d1",
      "toast d2 needs a password before this",
      "toast No answer from d3, d4, d5",
    ]);
    expect(w.patches).toEqual([[idOf(1), { password: false, uiUnlocked: true }]]);
    expect(w.records).toEqual([
      { kind: "system", level: "warn", title: "Password removed from d1", detail: "Remove password", tags: [idOf(1)] },
      { kind: "system", level: "warn", title: "d2 needs a password before this", detail: "Remove password", tags: [idOf(2)] },
      { kind: "system", level: "crit", title: "No answer from d3, d4, d5", detail: "500 Internal Server Error", tags: [idOf(3), idOf(4), idOf(5)] },
    ]);
  });

  it("sends the trimmed password and the lifetime only where they belong", async () => {
    const w = world([drone(1)], () => ({ kind: "done" }));
    await runOperation(request("passwordSet", [1], { password: "  s3cret ", minutes: 60 }), w.deps, () => undefined);
    expect(w.calls[0].args).toEqual({ op: "passwordSet", address: "10.0.0.1", arg: "s3cret", ttlMin: null });
    expect(w.records[0].detail).toBe("New password");
  });

  it("an unknown outcome is a failure with its own text, else its detail, else refused", async () => {
    const answers = [{ kind: "weird", Failed: "busy" }, { kind: "weird", detail: "no" }, { kind: "weird" }];
    const w = world([drone(1), drone(2), drone(3)], (_, a) => answers[Number(String(a.address).slice(-1)) - 1]);
    const out = await runOperation(request("reboot", [1, 2, 3]), w.deps, () => undefined);
    expect(out.map((r) => r.outcome)).toEqual([
      { kind: "failed", text: "busy" },
      { kind: "failed", text: "no" },
      { kind: "failed", text: "refused" },
    ]);
  });

  it.each([
    ["reboot", [key(1), key(3)]],
    ["sdLock", [key(1), key(3)]],
    ["sdUnlock", [key(1), key(3)]],
    ["passwordClear", []],
  ] as const)("%s: the drones that accepted it read restarting", async (op, want) => {
    const w = world([drone(1), drone(2), drone(3)], (cmd, a) => (cmd === "run_op" ? (a.address === "10.0.0.2" ? { kind: "failed", detail: "busy" } : { kind: "done" }) : null));
    await runOperation(request(op, [1, 2, 3]), w.deps, () => undefined);
    expect(w.restarting).toEqual(want);
  });

  it.each([
    ["shutdown", [key(1), key(3)], []],
    ["reboot", [], [key(1), key(3)]],
  ] as const)("%s: the store hears of the drones that accepted it as shut down or restarting", async (op, down, restarting) => {
    const w = world([drone(1), drone(2), drone(3)], (cmd, a) => (cmd === "run_op" ? (a.address === "10.0.0.2" ? { kind: "failed", detail: "busy" } : { kind: "done" }) : null));
    await runOperation(request(op, [1, 2, 3]), w.deps, () => undefined);
    expect(w.shutDown).toEqual(down);
    expect(w.restarting).toEqual(restarting);
  });

  it("SD lock waits for each drone's reboot, refreshes it, and a wait that times out is a failure", async () => {
    const w = world([drone(1), drone(2)], (cmd, a) => {
      if (cmd === "run_op") return { kind: "done" };
      if (cmd === "wait_sd_locked") return a.address === "10.0.0.2" ? new Error("SD card still reports unlocked after reboot") : null;
      return null;
    });
    const out = await runOperation(request("sdLock", [1, 2]), w.deps, () => w.events.push("close"));
    expect(w.calls.filter((c) => c.cmd === "wait_sd_locked").map((c) => c.args)).toEqual([
      { address: "10.0.0.1", expected: true },
      { address: "10.0.0.2", expected: true },
    ]);
    expect(out.map((r) => r.outcome.kind)).toEqual(["done", "failed"]);
    expect(w.events).toEqual([
      "refresh 1",
      "close",
      `patch ${idOf(1)}`,
      "toast SD card locked on d1, rebooting",
      "toast No answer from d2",
    ]);
    expect(w.records[1].detail).toBe("SD card still reports unlocked after reboot");
  });

  it("SD unlock waits for the unlocked state; a drone that lost its route on the way fails", async () => {
    const w = world([drone(1), drone(2)], (cmd) => (cmd === "run_op" ? { kind: "done" } : null));
    w.deps.invoke = (async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === "run_op" && args.address === "10.0.0.2") w.setDrones([drone(1), drone(2, { connections: [] })]);
      return cmd === "run_op" ? { kind: "done" } : null;
    }) as unknown as Invoke;
    const out = await runOperation(request("sdUnlock", [1, 2]), w.deps, () => undefined);
    expect(out.map((r) => r.outcome)).toEqual([{ kind: "done" }, { kind: "failed", text: NO_ROUTE }]);
  });

  it("opening a public address waits until the store shows it, checking every 700 ms", async () => {
    const w = world([drone(1), drone(2)], () => ({ kind: "done" }));
    const sleep = w.deps.sleep;
    w.deps.sleep = async (ms) => {
      await sleep(ms);
      if (w.now() >= 2100) {
        const pub = (n: number) => drone(n, { pubAddr: `d${n}.pub.example`, connections: [...drone(n).connections, { kind: "public", address: `d${n}.pub.example`, latencyMs: 0, reachable: true }] });
        w.setDrones([pub(1), pub(2)]);
      }
    };
    let closedAt = -1;
    await runOperation(request("pubOpen", [1, 2], { minutes: 90 }), w.deps, () => (closedAt = w.now()));
    expect(w.calls.map((c) => c.args.ttlMin)).toEqual([90, 90]);
    expect(closedAt).toBe(2100);
    expect(w.refreshed).toEqual([key(1), key(2)]);
    expect(w.events.at(-1)).toBe("toast Public address opened for d1, d2");
  });

  it("a public address that never shows closes the dialog after 30 s and still reports done", async () => {
    const w = world([drone(1)], () => ({ kind: "done" }));
    let closedAt = -1;
    await runOperation(request("pubOpen", [1], { minutes: 0 }), w.deps, () => (closedAt = w.now()));
    expect(w.calls[0].args.ttlMin).toBeNull();
    expect(closedAt).toBeGreaterThanOrEqual(PUB_WAIT_MS);
    expect(closedAt).toBeLessThan(PUB_WAIT_MS + 700);
    expect(w.records[0].level).toBe("ok");
  });

  it("closing a public address needs neither the address nor a public connection, and no wait when nothing was done", async () => {
    const open = drone(1, { pubAddr: "a.example", connections: [{ kind: "public", address: "a.example", latencyMs: 0, reachable: true }] });
    const w = world([open], () => ({ kind: "needs_password" }));
    let closedAt = -1;
    await runOperation(request("pubClose", [1]), w.deps, () => (closedAt = w.now()));
    expect(closedAt).toBe(0);
    expect(w.patches).toEqual([]);
  });

  it("shutdown patches the drone offline at once", async () => {
    const w = world([drone(1, { battery: 80, mavlink: true })], () => ({ kind: "done" }));
    await runOperation(request("shutdown", [1]), w.deps, () => undefined);
    expect(w.patches).toEqual([[idOf(1), { status: "offline", mavlink: false, battery: null, uiUnlocked: false }]]);
    expect(w.refreshed).toEqual([]);
  });
});

describe("the store showing a public address", () => {
  const pubConn = { kind: "public" as const, address: "a.example", latencyMs: 0, reachable: true };
  it.each<[string | null, boolean, boolean, boolean]>([
    ["a.example", true, true, false],
    ["a.example", false, false, false],
    [null, true, false, false],
    [null, false, false, true],
  ])("address %j, public connection %s → open %s, closed %s", (addr, conn, open, closed) => {
    const d = drone(1, { pubAddr: addr, connections: conn ? [pubConn] : [] });
    expect(showsPublic(d, true)).toBe(open);
    expect(showsPublic(d, false)).toBe(closed);
  });
});
