import { describe, expect, it } from "vitest";
import { AreaSave, PARALLEL, SaveStopped, retryAfterMs, type SaverDeps } from "./saver";

const ORIGINS = { street: "https://street.test", satellite: "https://imagery.test" };
const STYLE = (sprite: string) => ({
  version: 8,
  sources: { omt: { type: "vector", url: "https://street.test/planet" } },
  sprite,
  glyphs: "https://street.test/fonts/{fontstack}/{range}.pbf",
  layers: [
    { id: "bg", type: "background" },
    { id: "names", type: "symbol", source: "omt", layout: { "text-font": ["Noto Sans Regular"] } },
  ],
});
// A small area at zoom 1: one tile a zoom level, two layers of imagery.
const PLAN = { name: "Test", area: { west: 10, south: 10, east: 11, north: 11 }, streetMaxZoom: 1, imageryMaxZoom: 1 };

type Answer = { status: number; body?: string; headers?: Record<string, string> };

/** A tile service and a backend in memory, a clock that sleeps instantly. */
function world(answer: (url: string, nth: number) => Answer | undefined = () => undefined) {
  const stored = new Map<string, string>();
  const asked: string[] = [];
  const slept: number[] = [];
  const calls: string[] = [];
  let clock = 0;
  let inFlight = 0;
  let maxInFlight = 0;
  const seen = new Map<string, number>();
  const deps: SaverDeps = {
    now: () => clock,
    sleep: async (ms) => {
      slept.push(ms);
      clock += ms;
    },
    fetch: (async (input: string) => {
      const url = String(input);
      asked.push(url);
      const nth = (seen.get(url) ?? 0) + 1;
      seen.set(url, nth);
      inFlight++;
      maxInFlight = Math.max(maxInFlight, inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      const given = answer(url, nth);
      const plain = (status: number, body: string, headers: Record<string, string> = {}) => new Response(status === 204 ? null : body, { status, headers });
      if (given) return plain(given.status, given.body ?? "", given.headers);
      const u = new URL(url);
      if (u.pathname === "/styles/positron") return plain(200, JSON.stringify(STYLE("https://street.test/sprites/ofm")));
      if (u.pathname === "/styles/dark") return plain(200, JSON.stringify(STYLE("https://elsewhere.test/sprites/dark")));
      if (u.pathname === "/planet") return plain(200, JSON.stringify({ tiles: ["https://street.test/planet/v1/{z}/{x}/{y}.pbf"], maxzoom: 14 }));
      return plain(200, "data:" + u.pathname);
    }) as typeof fetch,
    invoke: (async (cmd: string, args: Record<string, unknown>) => {
      calls.push(cmd);
      if (cmd === "offline_begin") return "00000000000000aa";
      if (cmd === "offline_missing") return (args.keys as string[]).filter((k) => !stored.has(k));
      if (cmd === "offline_put") {
        for (const [k, v] of Object.entries(args.items as Record<string, string>)) stored.set(k, atob(v));
        return null;
      }
      if (cmd === "offline_finish") return { id: args.id, name: "Test" };
      throw new Error("unexpected " + cmd);
    }) as SaverDeps["invoke"],
  };
  return { deps, stored, asked, slept, calls, maxInFlight: () => maxInFlight };
}

describe("saving an area", () => {
  it("stores the styles, their files on the service's origin, the tiles and the imagery", async () => {
    const w = world();
    const progress: number[] = [];
    const save = new AreaSave(w.deps, ORIGINS, (p) => progress.push(p.done));
    await save.start(PLAN);
    const keys = [...w.stored.keys()].sort();
    expect(keys).toContain("r//styles/positron");
    expect(keys).toContain("r//styles/dark");
    expect(keys).toContain("r//sprites/ofm@2x.png");
    expect(keys).toContain("r//fonts/Noto Sans Regular/1024-1279.pbf");
    expect(keys).toContain("t/0/0/0");
    expect(keys).toContain("t/1/1/0");
    expect(keys).toContain("i/base/1/1/0");
    expect(keys).toContain("i/places/0/0/0");
    // A sprite on another origin is not the service's: it is not fetched.
    expect(w.asked.some((u) => u.includes("elsewhere.test"))).toBe(false);
    expect(w.stored.get("i/base/1/1/0")).toBe("data:/ArcGIS/rest/services/World_Imagery/MapServer/tile/1/0/1");
    expect(w.calls.at(-1)).toBe("offline_finish");
    expect(progress.at(-1)).toBe(save.progress.total);
    expect(w.maxInFlight()).toBeLessThanOrEqual(PARALLEL);
  });

  it("keeps a missing street tile as empty, skips missing imagery", async () => {
    const w = world((url) => (url.endsWith("/1/1/0.pbf") || url.includes("World_Imagery/MapServer/tile/1/0/1") ? { status: 404 } : undefined));
    await new AreaSave(w.deps, ORIGINS, () => undefined).start(PLAN);
    expect(w.stored.get("t/1/1/0")).toBe("");
    expect(w.stored.has("i/base/1/1/0")).toBe(false);
  });

  it("waits as long as a 429 asks, then goes on", async () => {
    const w = world((url, nth) => (url.endsWith("/0/0/0.pbf") && nth === 1 ? { status: 429, headers: { "Retry-After": "7" } } : undefined));
    await new AreaSave(w.deps, ORIGINS, () => undefined).start(PLAN);
    expect(w.slept).toContain(7000);
    expect(w.asked.filter((u) => u.endsWith("/0/0/0.pbf")).length).toBe(2);
    expect(w.stored.has("t/0/0/0")).toBe(true);
  });

  it("stops when the service asks for a pause longer than it is sensible to wait", async () => {
    const w = world((url) => (url.endsWith(".pbf") && url.includes("/planet/") ? { status: 429, headers: { "Retry-After": "86400" } } : undefined));
    await expect(new AreaSave(w.deps, ORIGINS, () => undefined).start(PLAN)).rejects.toThrow(/wait too long/);
    expect(w.calls).not.toContain("offline_finish");
  });

  it("gives up on a file that keeps failing, without finishing", async () => {
    const w = world((url) => (url.endsWith("/1/1/0.pbf") ? { status: 500 } : undefined));
    await expect(new AreaSave(w.deps, ORIGINS, () => undefined).start(PLAN)).rejects.toThrow(/keeps refusing/);
    expect(w.asked.filter((u) => u.endsWith("/1/1/0.pbf")).length).toBe(5);
    expect(w.calls).not.toContain("offline_finish");
  });

  it("resumes: fetches only what the archive lacks", async () => {
    const w = world();
    w.stored.set("t/0/0/0", "old");
    w.stored.set("i/base/0/0/0", "old");
    await new AreaSave(w.deps, ORIGINS, () => undefined).resume({
      id: "00000000000000aa",
      name: "Test",
      bounds: [10, 10, 11, 11],
      min_zoom: 0,
      max_zoom: 1,
      imagery_max_zoom: 1,
      created: "",
      bytes: 0,
      stored: 2,
      planned: 0,
    });
    expect(w.asked.some((u) => u.endsWith("/planet/v1/0/0/0.pbf"))).toBe(false);
    expect(w.asked.some((u) => u.endsWith("World_Imagery/MapServer/tile/0/0/0"))).toBe(false);
    expect(w.stored.get("t/0/0/0")).toBe("old");
    expect(w.stored.has("t/1/1/0")).toBe(true);
  });

  it("stops when told to, and does not finish", async () => {
    const w = world();
    const save = new AreaSave(w.deps, ORIGINS, (p) => p.done > 3 && save.stop());
    await expect(save.start(PLAN)).rejects.toBeInstanceOf(SaveStopped);
    expect(w.calls).not.toContain("offline_finish");
  });
});

describe("Retry-After", () => {
  const now = Date.parse("2026-12-15T10:00:00Z");
  const cases: [string | null, number | null][] = [
    ["120", 120_000],
    ["0", 0],
    ["Tue, 15 Dec 2026 10:00:30 GMT", 30_000],
    ["Tue, 15 Dec 2026 09:00:00 GMT", 0],
    ["soon", null],
    [null, null],
  ];
  for (const [header, ms] of cases) it(String(header), () => expect(retryAfterMs(header, now)).toBe(ms));
});
