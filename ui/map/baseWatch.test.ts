import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BaseWatch, PROBE_EVERY_MS, reachable, STYLE_TIMEOUT_MS, TILE_TIMEOUT_MS, type BaseMode } from "./baseWatch";

function setup(answers: boolean[] = []) {
  const events: string[] = [];
  const modes: BaseMode[] = [];
  const asked: string[] = [];
  const watch = new BaseWatch(
    {
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      reachable: async (url) => {
        asked.push(url);
        return answers.shift() ?? false;
      },
    },
    {
      offline: () => events.push("offline"),
      retry: () => events.push("retry"),
      mode: (m) => modes.push(m),
    },
  );
  return { watch, events, modes, asked };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the base map's service", () => {
  it("online once the style and a first tile are in", () => {
    const { watch, events, modes } = setup();
    watch.start("style");
    watch.styleLoaded();
    watch.tileFailed(); // one lost tile is not the service gone
    watch.tileLoaded();
    vi.advanceTimersByTime(TILE_TIMEOUT_MS * 3);
    expect(modes).toEqual(["online"]);
    expect(events).toEqual([]);
  });

  it.each<[string, (w: BaseWatch) => void]>([
    ["the style fails", (w) => w.styleFailed()],
    ["the style never arrives", () => vi.advanceTimersByTime(STYLE_TIMEOUT_MS)],
    [
      "tiles fail and none loads",
      (w) => {
        w.styleLoaded();
        w.tileFailed();
        w.tileFailed();
      },
    ],
    [
      "no tile arrives in time",
      (w) => {
        w.styleLoaded();
        vi.advanceTimersByTime(TILE_TIMEOUT_MS);
      },
    ],
  ])("offline when %s", (_, act) => {
    const { watch, events, modes } = setup();
    watch.start("style");
    act(watch);
    expect(events).toEqual(["offline"]);
    expect(modes).toEqual(["offline"]);
  });

  it("errors after the first tile do not take the base map offline", () => {
    const { watch, events } = setup();
    watch.start("style");
    watch.styleLoaded();
    watch.tileLoaded();
    for (let i = 0; i < 10; i++) watch.tileFailed();
    watch.styleFailed();
    expect(events).toEqual([]);
  });

  it("asks again every 30 s while offline and retries when the service answers", async () => {
    const { watch, events, asked } = setup([false, false, true]);
    watch.start("https://tiles.example/styles/positron");
    watch.styleFailed();
    await vi.advanceTimersByTimeAsync(PROBE_EVERY_MS - 1);
    expect(asked).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(asked).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(PROBE_EVERY_MS * 2);
    expect(asked).toEqual(Array(3).fill("https://tiles.example/styles/positron"));
    expect(events).toEqual(["offline", "retry"]);
    // The retry loads the base map again: a new round.
    watch.start("https://tiles.example/styles/positron");
    watch.styleLoaded();
    watch.tileLoaded();
    await vi.advanceTimersByTimeAsync(PROBE_EVERY_MS * 4);
    expect(asked).toHaveLength(3);
  });

  it("asks at once when the system reports the network back", async () => {
    const { watch, events, asked } = setup([true]);
    watch.start("u");
    watch.styleFailed();
    watch.probeNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(asked).toEqual(["u"]);
    expect(events).toEqual(["offline", "retry"]);
  });

  it("a new base map forgets the old one's probe, and stopping ends everything", async () => {
    const { watch, events, asked } = setup([true, true]);
    watch.start("old");
    watch.styleFailed();
    watch.start("new");
    watch.styleLoaded();
    watch.tileLoaded();
    await vi.advanceTimersByTimeAsync(PROBE_EVERY_MS * 2);
    expect(asked).toEqual([]);
    watch.start("again");
    watch.styleFailed();
    watch.stop();
    await vi.advanceTimersByTimeAsync(PROBE_EVERY_MS * 3);
    expect(asked).toEqual([]);
    expect(events).toEqual(["offline", "offline"]);
  });
});

describe("reachable", () => {
  it("is true only for a success status", async () => {
    vi.useRealTimers();
    const answer = (status: number) => vi.fn(async () => new Response("", { status }));
    expect(await reachable("u", 1000, answer(200))).toBe(true);
    expect(await reachable("u", 1000, answer(503))).toBe(false);
    expect(await reachable("u", 1000, vi.fn(async () => Promise.reject(new TypeError("offline"))))).toBe(false);
  });

  it("gives up after its time limit", async () => {
    const hang = vi.fn((_: RequestInfo | URL, init?: RequestInit) => new Promise<Response>((_, reject) => init?.signal?.addEventListener("abort", () => reject(new Error("aborted")))));
    const p = reachable("u", 500, hang as unknown as typeof fetch);
    await vi.advanceTimersByTimeAsync(500);
    expect(await p).toBe(false);
  });
});
