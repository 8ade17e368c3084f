import type { Invoke } from "../lib/bridge";
import type { InstallProgress } from "../lib/contract";
import { CLEANUP_MS, InstallJob, NO_DEVICE, NO_KEY, SETTINGS_REFUSED, START_GRACE_MS, UNREACHABLE, type JobDrone } from "./job";

const key = (n: number) => String(n).repeat(32);
const drone = (n: number, address: string | null = `10.0.0.${n}`): JobDrone => ({ id: `D${n}`, uuid: key(n), name: `d${n}`, address });

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

/** A job with fake drones: `progress` answers each drone's reading by address. */
function setup() {
  let now = 0;
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const progress = new Map<string, InstallProgress | Error>();
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    install_default_device: () => "00:00:00:00:00:00",
    install_start: () => null,
    write_settings: () => null,
  };
  const assigned: [string, string][] = [];
  let assignFails: Error | null = null;
  let reloads = 0;
  let timers = 0;
  const failures: [string, string][] = [];
  const invoke = (async (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    if (cmd === "install_progress") {
      const p = progress.get(String(args.address)) ?? { stage: "idle" };
      if (p instanceof Error) throw p.message;
      return p;
    }
    const a = answers[cmd]?.(args);
    if (a instanceof Error) throw a.message;
    return a;
  }) as unknown as Invoke;
  const job = new InstallJob({
    invoke,
    now: () => now,
    every: () => {
      timers++;
      return () => undefined;
    },
    assign: async (hkey, build) => {
      if (assignFails) throw assignFails;
      assigned.push([hkey, build]);
    },
    reload: () => void reloads++,
    failed: (row) => failures.push([row.id, row.note ?? ""]),
  });
  const poll = async () => {
    await job.poll();
    await flush();
  };
  const rows = () => job.snapshot().rows.map((r) => [r.id, r.stage, r.pct, r.note ?? ""]);
  return {
    job,
    calls,
    progress,
    answers,
    assigned,
    poll,
    rows,
    failAssign: (e: Error | null) => (assignFails = e),
    reloads: () => reloads,
    timers: () => timers,
    failures,
    advance: (ms: number) => (now += ms),
    set: (n: number, p: InstallProgress | Error) => progress.set(`10.0.0.${n}`, p),
  };
}

describe("starting an install", () => {
  it("assigns the build, then asks for the device and starts each drone; without a route or a device the row fails", async () => {
    const w = setup();
    w.answers.install_default_device = (a) => (a.address === "10.0.0.3" ? null : "00:00:00:00:00:00");
    w.job.start({ build: "corvel 4.12", config: null, settings: null, drones: [drone(1), drone(2, null), drone(3)] });
    await flush();
    expect(w.assigned).toEqual([
      [key(1), "corvel 4.12"],
      [key(3), "corvel 4.12"],
    ]);
    expect(w.calls.map((c) => `${c.cmd} ${c.args.address}${c.args.device ? " " + c.args.device : ""}`)).toEqual([
      "install_default_device 10.0.0.1",
      "install_default_device 10.0.0.3",
      "install_start 10.0.0.1 00:00:00:00:00:00",
    ]);
    expect(w.rows()).toEqual([
      ["D1", "queued", 0, ""],
      ["D2", "failed", 0, UNREACHABLE],
      ["D3", "failed", 0, NO_DEVICE],
    ]);
    expect(w.timers()).toBe(1);
  });

  it("a refused assignment fails the row before the drone is asked; a drone without a known key is not started", async () => {
    const w = setup();
    w.failAssign(new Error("droneInAnotherWorkspace"));
    w.job.start({ build: "b", config: null, settings: null, drones: [drone(1), { ...drone(2), uuid: "pending:x.example" }] });
    await flush();
    expect(w.rows()).toEqual([
      ["D1", "failed", 0, "droneInAnotherWorkspace"],
      ["D2", "failed", 0, NO_KEY],
    ]);
    expect(w.calls).toEqual([]);
  });

  it("a refused start goes back to queued, is watched, and fails once its grace is over", async () => {
    const w = setup();
    w.answers.install_start = () => new Error("operation timed out");
    w.job.start({ build: "b", config: null, settings: null, drones: [drone(1)] });
    await flush();
    expect(w.rows()).toEqual([["D1", "queued", 0, "operation timed out"]]);
    w.advance(START_GRACE_MS - 1);
    await w.poll();
    expect(w.rows()).toEqual([["D1", "queued", 0, "operation timed out"]]);
    w.advance(1);
    await w.poll();
    expect(w.rows()).toEqual([["D1", "failed", 0, "operation timed out"]]);
  });

  it("a refused start the drone took up after all follows the drone", async () => {
    const w = setup();
    w.answers.install_start = () => new Error("operation timed out");
    w.job.start({ build: "b", config: null, settings: null, drones: [drone(1)] });
    await flush();
    w.set(1, { stage: "downloading", pct: 25 });
    w.advance(START_GRACE_MS);
    await w.poll();
    expect(w.rows()).toEqual([["D1", "downloading", 25, "operation timed out"]]);
  });
});

describe("failures on record", () => {
  it.each([
    ["no route", (w: ReturnType<typeof setup>) => w.job.start({ build: "b", config: null, settings: null, drones: [drone(1, null)] }), [["D1", UNREACHABLE]]],
    ["no device", (w: ReturnType<typeof setup>) => ((w.answers.install_default_device = () => null), w.job.start({ build: "b", config: null, settings: null, drones: [drone(1)] })), [["D1", NO_DEVICE]]],
  ] as const)("a row failed by the job itself is told: %s", async (_name, act, told) => {
    const w = setup();
    act(w);
    await flush();
    await w.poll();
    expect(w.failures).toEqual(told);
  });

  it("a failure found on a drone (the install ran unseen, say before a reload) is shown but not told again; one seen running is told", async () => {
    const w = setup();
    w.job.watch([drone(1), drone(2)]);
    w.set(1, { stage: "failed", message: "Download failed at 50%" });
    w.set(2, { stage: "downloading", pct: 10 });
    await w.poll();
    expect(w.rows().map((r) => r.slice(0, 2))).toEqual([
      ["D1", "failed"],
      ["D2", "downloading"],
    ]);
    w.set(2, { stage: "failed", message: "Install failed: no space" });
    await w.poll();
    expect(w.failures).toEqual([["D2", "Install failed: no space"]]);
  });

  it("a drone that fails again with another message after a new start is told again; settings refused are told", async () => {
    const w = setup();
    w.job.start({ build: "b", config: null, settings: null, drones: [drone(1)] });
    await flush();
    w.set(1, { stage: "failed", message: "first" });
    await w.poll();
    w.set(1, { stage: "failed", message: "second" });
    await w.poll();
    expect(w.failures).toEqual([
      ["D1", "first"],
      ["D1", "second"],
    ]);
    w.failures.length = 0;
    w.job.start({ build: "b", config: "Night", settings: { a: "1" }, drones: [drone(2)] });
    await flush();
    w.answers.write_settings = () => new Error("no");
    w.set(2, { stage: "done" });
    await w.poll();
    expect(w.failures).toEqual([["D2", SETTINGS_REFUSED]]);
  });
});

describe("following an install", () => {
  it("goes through its stages, takes the restart for unreachable, and finishes on idle", async () => {
    const w = setup();
    w.job.start({ build: "b", config: null, settings: null, drones: [drone(1)] });
    await flush();
    const steps: [InstallProgress, [string, number]][] = [
      [{ stage: "idle" }, ["queued", 0]],
      [{ stage: "downloading", pct: null }, ["downloading", 0]],
      [{ stage: "downloading", pct: 45 }, ["downloading", 45]],
      [{ stage: "downloading", pct: null }, ["downloading", 45]],
      [{ stage: "installing" }, ["installing", 100]],
      [{ stage: "unreachable" }, ["restart", 50]],
      [{ stage: "unreachable" }, ["restart", 50]],
      [{ stage: "idle" }, ["done", 100]],
      [{ stage: "done" }, ["done", 100]],
    ];
    for (const [p, [stage, pct]] of steps) {
      w.set(1, p);
      await w.poll();
      expect(w.rows()).toEqual([["D1", stage, pct, ""]]);
    }
    expect(w.reloads()).toBe(1);
    expect(w.calls.filter((c) => c.cmd === "write_settings")).toEqual([]);
  });

  it("sends the settings once a drone has installed, then reads done; a refusal reads failed and stays so", async () => {
    const w = setup();
    let release: (() => void) | null = null;
    w.answers.write_settings = (a) =>
      a.address === "10.0.0.2" ? new Error("500 Internal Server Error") : new Promise<null>((r) => (release = () => r(null)));
    const settings = { "camera.fov": "95" };
    w.job.start({ build: "b", config: "Night", settings, drones: [drone(1), drone(2)] });
    await flush();
    w.set(1, { stage: "done" });
    w.set(2, { stage: "done" });
    await w.poll();
    expect(w.rows()).toEqual([
      ["D1", "configuring", 50, ""],
      ["D2", "failed", 50, SETTINGS_REFUSED],
    ]);
    await w.poll();
    w.set(2, { stage: "idle" });
    await w.poll();
    expect(w.calls.filter((c) => c.cmd === "write_settings").map((c) => c.args)).toEqual([
      { address: "10.0.0.1", values: settings },
      { address: "10.0.0.2", values: settings },
    ]);
    release!();
    await flush();
    expect(w.rows()).toEqual([
      ["D1", "done", 100, ""],
      ["D2", "failed", 50, SETTINGS_REFUSED],
    ]);
    expect(w.reloads()).toBe(2);
    expect(w.job.snapshot().config).toBe("Night");
  });

  it("a failed install stays failed when the drone goes quiet, leaves 20 s later, and the job ends", async () => {
    const w = setup();
    w.job.start({ build: "b", config: null, settings: null, drones: [drone(1), drone(2)] });
    await flush();
    w.set(1, { stage: "failed", message: "Download failed at 50%" });
    w.set(2, { stage: "downloading", pct: 50 });
    await w.poll();
    w.advance(15_000);
    w.set(1, { stage: "idle" });
    await w.poll();
    expect(w.rows()).toEqual([
      ["D1", "failed", 0, "Download failed at 50%"],
      ["D2", "downloading", 50, ""],
    ]);
    w.advance(CLEANUP_MS - 15_000);
    await w.poll();
    expect(w.rows()).toEqual([["D2", "downloading", 50, ""]]);
    // Told once, with the whole message, although the drone reported it on two polls.
    expect(w.failures).toEqual([["D1", "Download failed at 50%"]]);
    w.set(2, { stage: "done" });
    await w.poll();
    w.advance(CLEANUP_MS - 1);
    await w.poll();
    expect(w.rows()).toEqual([["D2", "done", 100, ""]]);
    w.advance(1);
    await w.poll();
    expect(w.job.snapshot()).toEqual({ rows: [], builds: [], config: null });
  });

  it("a row that leaves done or failed loses its finish time", async () => {
    const w = setup();
    w.job.start({ build: "b", config: null, settings: null, drones: [drone(1)] });
    await flush();
    w.set(1, { stage: "failed", message: "boom" });
    await w.poll();
    w.advance(CLEANUP_MS - 1000);
    w.set(1, { stage: "downloading", pct: 10 });
    await w.poll();
    w.advance(2000);
    await w.poll();
    expect(w.rows()).toEqual([["D1", "downloading", 10, "boom"]]);
  });

  it("asks no drone again while its previous reading is out, and skips failed readings", async () => {
    const w = setup();
    let answer: ((p: InstallProgress) => void) | null = null;
    let asked = 0;
    const invoke = (w.job as unknown as { deps: { invoke: Invoke } }).deps;
    const plain = invoke.invoke;
    invoke.invoke = ((cmd: string, args: Record<string, unknown>) =>
      cmd === "install_progress" && args.address === "10.0.0.1" ? (asked++, new Promise((r) => (answer = r))) : plain(cmd as "install_progress", args as { address: string })) as Invoke;
    w.job.watch([drone(1), drone(2)]);
    w.set(2, new Error("bridge answered 502"));
    const first = w.job.poll();
    await flush();
    const second = w.job.poll();
    await flush();
    await second;
    expect(asked).toBe(1);
    expect(w.calls.filter((c) => c.args.address === "10.0.0.2").length).toBe(2);
    answer!({ stage: "installing" });
    await first;
    expect(w.rows()).toEqual([["D1", "installing", 100, ""]]);
  });
});

describe("installs started elsewhere", () => {
  it("a listed drone that reports an install is adopted with its stage in the same poll", async () => {
    const w = setup();
    w.job.watch([drone(1), drone(2), drone(3, null)]);
    expect(w.timers()).toBe(1);
    w.set(1, { stage: "downloading", pct: 30 });
    w.set(2, { stage: "done" });
    w.progress.set("10.0.0.3", { stage: "installing" });
    await w.poll();
    expect(w.calls.map((c) => c.args.address)).toEqual(["10.0.0.1", "10.0.0.2"]);
    expect(w.job.snapshot().rows).toEqual([{ id: "D1", name: "d1", build: "", stage: "downloading", pct: 30, source: false, installing: true, adopted: true }]);
  });

  it("an adopted drone that goes back to idle before anything was seen retires", async () => {
    const w = setup();
    w.job.watch([drone(1)]);
    w.set(1, { stage: "failed", message: "no assignment" });
    await w.poll();
    expect(w.rows()).toEqual([["D1", "failed", 0, "no assignment"]]);
    w.advance(CLEANUP_MS);
    await w.poll();
    expect(w.rows()).toEqual([]);
    // The same failure still on show is not adopted again; a new one is.
    await w.poll();
    expect(w.rows()).toEqual([]);
    w.set(1, { stage: "failed", message: "another failure" });
    await w.poll();
    expect(w.rows()).toEqual([["D1", "failed", 0, "another failure"]]);
  });

  it("an adopted install that goes quiet after its restart is done", async () => {
    const w = setup();
    w.job.watch([drone(1)]);
    w.set(1, { stage: "restarting" });
    await w.poll();
    w.set(1, { stage: "idle" });
    await w.poll();
    expect(w.rows()).toEqual([["D1", "done", 100, ""]]);
  });

  it("keeps polling a job's drone after it stops being listed", async () => {
    const w = setup();
    w.job.watch([drone(1)]);
    w.set(1, { stage: "downloading", pct: 10 });
    await w.poll();
    w.job.watch([]);
    w.set(1, { stage: "downloading", pct: 60 });
    await w.poll();
    expect(w.rows()).toEqual([["D1", "downloading", 60, ""]]);
  });
});

describe("the settings source", () => {
  it("a source that is also installed starts reading; one that is not gets its own row on top, hidden from the table, ending with the job", async () => {
    const w = setup();
    w.job.start({ build: "b", config: "d9 (D9)", settings: { a: "1" }, drones: [drone(1), drone(2)], source: { id: "D2", name: "d2" } });
    await flush();
    expect(w.rows()).toEqual([
      ["D1", "queued", 0, ""],
      ["D2", "reading", 0, ""],
    ]);
    expect(w.job.snapshot().rows.find((r) => r.id === "D2")?.source).toBe(true);

    const v = setup();
    v.job.start({ build: "b", config: "x", settings: { a: "1" }, drones: [drone(1)], source: { id: "D9", name: "d9" } });
    await flush();
    expect(v.rows()).toEqual([
      ["D9", "reading", 0, ""],
      ["D1", "queued", 0, ""],
    ]);
    expect(v.job.rowOf("D9")).toBeUndefined();
    expect(v.job.rowOf("D1")?.stage).toBe("queued");
    v.set(1, { stage: "failed", message: "x" });
    await v.poll();
    v.advance(CLEANUP_MS);
    await v.poll();
    expect(v.rows()).toEqual([]);
  });
});

describe("a second install", () => {
  it("joins the running job; a drone started again gets a fresh row", async () => {
    const w = setup();
    w.job.start({ build: "corvel 4.12", config: null, settings: null, drones: [drone(1), drone(2)] });
    await flush();
    w.set(1, { stage: "failed", message: "x" });
    await w.poll();
    w.job.start({ build: "wendra 2.3", config: null, settings: null, drones: [drone(1), drone(3)] });
    await flush();
    expect(w.job.snapshot().rows.map((r) => [r.id, r.build, r.stage])).toEqual([
      ["D2", "corvel 4.12", "queued"],
      ["D1", "wendra 2.3", "queued"],
      ["D3", "wendra 2.3", "queued"],
    ]);
    expect(w.job.snapshot().builds).toEqual(["corvel 4.12", "wendra 2.3"]);
  });
});
