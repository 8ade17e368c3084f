import { UpdateController, downloadPercent, startUpdateChecks, type UpdateState } from "./update";

type Handler = (args: object | undefined, onEvent?: (e: unknown) => void) => Promise<unknown>;

function fake(handlers: Record<string, Handler>) {
  const calls: string[] = [];
  const call = (cmd: string, args?: object, onEvent?: (e: unknown) => void) => {
    calls.push(cmd);
    const h = handlers[cmd];
    return h ? h(args, onEvent) : Promise.reject(`unknown ${cmd}`);
  };
  return { call, calls };
}

const offer = (version: string) => () => Promise.resolve({ version, notes: null, date: null });
function download(chunks: number[], total: number | null, finish = true): Handler {
  return async (_a, on) => {
    on?.({ event: "Started", data: { contentLength: total } });
    for (const c of chunks) on?.({ event: "Progress", data: { chunkLength: c } });
    if (finish) on?.({ event: "Finished" });
    return null;
  };
}

describe("download percentage", () => {
  it.each([
    [0, 100, 0],
    [50, 200, 25],
    [999, 1000, 99],
    [1000, 1000, 99],
    [5000, 1000, 99],
    [10, 0, 0],
  ])("%d of %d → %d", (r, t, want) => expect(downloadPercent(r, t)).toBe(want));
});

describe("update prompt", () => {
  it("finds, downloads with a rising percentage capped at 99, then is ready", async () => {
    const f = fake({ updater_check: offer("0.1.39"), updater_download: download([300, 300, 300, 100], 1000) });
    const ctl = new UpdateController(f.call);
    const seen: UpdateState[] = [];
    ctl.state.subscribe(() => seen.push(ctl.state.get()));
    await ctl.check();
    const pcts = seen.filter((s) => s.kind === "downloading").map((s) => (s as { percent: number }).percent);
    expect(pcts).toEqual([0, 30, 60, 90, 99]);
    expect(ctl.state.get()).toEqual({ kind: "ready" });
    expect(ctl.heldVersion).toBe("0.1.39");
  });

  it("shows no percentage without a total length", async () => {
    const f = fake({ updater_check: offer("0.1.39"), updater_download: download([300], null, false) });
    const ctl = new UpdateController(f.call);
    const seen: UpdateState[] = [];
    ctl.state.subscribe(() => seen.push(ctl.state.get()));
    await ctl.check();
    expect(seen).toEqual([{ kind: "downloading", percent: 0 }, { kind: "ready" }]);
  });

  it.each([
    ["no update", { updater_check: () => Promise.resolve(null) }],
    ["check fails", { updater_check: () => Promise.reject("Could not fetch a valid release JSON from the remote") }],
    ["download fails", { updater_check: offer("0.1.39"), updater_download: () => Promise.reject("network") }],
  ])("%s → none, nothing held", async (_n, handlers) => {
    const ctl = new UpdateController(fake(handlers as Record<string, Handler>).call);
    await ctl.check();
    expect(ctl.state.get()).toEqual({ kind: "none" });
    expect(ctl.heldVersion).toBeNull();
  });

  it("skips checks while downloading or ready", async () => {
    let release!: () => void;
    const f = fake({
      updater_check: offer("0.1.39"),
      updater_download: (_a, on) => {
        on?.({ event: "Started", data: { contentLength: 10 } });
        return new Promise((r) => (release = () => r(null)));
      },
    });
    const ctl = new UpdateController(f.call);
    const first = ctl.check();
    await Promise.resolve();
    await ctl.check(); // downloading: skipped
    release();
    await first;
    await ctl.check(); // ready: skipped
    expect(f.calls.filter((c) => c === "updater_check")).toHaveLength(1);
  });

  it("restart prefers a newer release found at the press, then installs and restarts", async () => {
    let version = "0.1.39";
    const f = fake({
      updater_check: () => Promise.resolve({ version }),
      updater_download: download([10], 10),
      updater_install: () => Promise.resolve(null),
      restart_app: () => Promise.resolve(null),
    });
    const ctl = new UpdateController(f.call);
    await ctl.check();
    version = "0.1.40";
    await ctl.restart();
    expect(ctl.heldVersion).toBe("0.1.40");
    expect(f.calls).toEqual(["updater_check", "updater_download", "updater_check", "updater_download", "updater_install", "restart_app"]);
    expect(ctl.state.get()).toEqual({ kind: "restarting" });
  });

  it.each([
    ["an equal version", "0.1.39", ["updater_check", "updater_install", "restart_app"]],
    ["a non-numeric version", "0.1.x", ["updater_check", "updater_install", "restart_app"]],
  ])("restart keeps the held update for %s", async (_n, again, tail) => {
    let v = "0.1.39";
    const f = fake({
      updater_check: () => Promise.resolve({ version: v }),
      updater_download: download([1], 1),
      updater_install: () => Promise.resolve(null),
      restart_app: () => Promise.resolve(null),
    });
    const ctl = new UpdateController(f.call);
    await ctl.check();
    v = again;
    await ctl.restart();
    expect(f.calls.slice(2)).toEqual(tail);
    expect(ctl.heldVersion).toBe("0.1.39");
  });

  it("a failed install returns to ready", async () => {
    const f = fake({
      updater_check: offer("0.1.39"),
      updater_download: download([1], 1),
      updater_install: () => Promise.reject("signature"),
    });
    const ctl = new UpdateController(f.call);
    await ctl.check();
    const seen: string[] = [];
    ctl.state.subscribe(() => seen.push(ctl.state.get().kind));
    await ctl.restart();
    expect(seen).toEqual(["restarting", "ready"]);
    expect(f.calls).not.toContain("restart_app");
  });

  it("a failed re-check at the press still installs the held update", async () => {
    let n = 0;
    const f = fake({
      updater_check: () => (n++ === 0 ? offer("0.1.39")() : Promise.reject("offline")),
      updater_download: download([1], 1),
      updater_install: () => Promise.resolve(null),
      restart_app: () => Promise.resolve(null),
    });
    const ctl = new UpdateController(f.call);
    await ctl.check();
    await ctl.restart();
    expect(f.calls.slice(-2)).toEqual(["updater_install", "restart_app"]);
  });

  it("checks at start, every 90 s, on focus and on becoming visible", async () => {
    vi.useFakeTimers();
    const f = fake({ updater_check: () => Promise.resolve(null) });
    const ctl = new UpdateController(f.call);
    const stop = startUpdateChecks(ctl);
    const checks = () => f.calls.filter((c) => c === "updater_check").length;
    await vi.advanceTimersByTimeAsync(0);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(checks()).toBe(2);
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    expect(checks()).toBe(3);
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(0);
    expect(checks()).toBe(4);
    stop();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(checks()).toBe(4);
    vi.useRealTimers();
  });
});
