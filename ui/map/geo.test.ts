import { describe, expect, it } from "vitest";
import { hasMarker, mapPageHeight, markerDrones, METRES_PER_DEGREE, shownKey, trajectory, viewMove } from "./geo";

const placed = (id: string, lat: number, lng: number, unpolled = false) => ({ id, lat, lng, unpolled });

describe("which drones get a marker", () => {
  it.each([
    ["polled with a position", placed("A", 50.45, 30.52), true],
    ["not polled yet", placed("A", 50.45, 30.52, true), false],
    ["at exactly 0, 0", placed("A", 0, 0), false],
    ["on the equator only", placed("A", 0, 30.52), true],
    ["on the prime meridian only", placed("A", 50.45, 0), true],
  ])("%s", (_, d, want) => {
    expect(hasMarker(d)).toBe(want);
  });

  it("keeps the order and the records themselves", () => {
    const a = placed("A", 1, 1);
    const b = placed("B", 0, 0);
    const c = placed("C", 2, 2);
    const shown = markerDrones([a, b, c]);
    expect(shown).toEqual([a, c]);
    expect(shown[0]).toBe(a);
  });
});

describe("fit or jump when the set of shown drones changes", () => {
  it("compares the sorted record ids", () => {
    expect(shownKey([placed("B", 1, 1), placed("A", 2, 2)])).toBe(shownKey([placed("A", 5, 5), placed("B", 6, 6)]));
    expect(shownKey([placed("A", 1, 1)])).not.toBe(shownKey([placed("A", 1, 1), placed("B", 1, 1)]));
  });

  it("jumps to a single drone at zoom 11 or closer", () => {
    expect(viewMove(null, [placed("A", 50.4, 30.5)], 10.5).move).toEqual({ kind: "jump", center: [30.5, 50.4], zoom: 11 });
    expect(viewMove(null, [placed("A", 50.4, 30.5)], 14.2).move).toEqual({ kind: "jump", center: [30.5, 50.4], zoom: 14.2 });
  });

  it("refits to both when a second drone appears", () => {
    const one = viewMove(null, [placed("A", 50.4, 30.5)], 10.5);
    const two = viewMove(one.key, [placed("A", 50.4, 30.5), placed("B", 50.5, 30.7)], 11);
    expect(two.move).toEqual({ kind: "fit", bounds: [[30.5, 50.4], [30.7, 50.5]], padding: 56, maxZoom: 12 });
  });

  it("fits the bounds of every shown drone", () => {
    const r = viewMove(null, [placed("A", 50.4, 30.9), placed("B", 50.6, 30.1), placed("C", 50.2, 30.5)], 3);
    expect(r.move).toEqual({ kind: "fit", bounds: [[30.1, 50.2], [30.9, 50.6]], padding: 56, maxZoom: 12 });
  });

  it.each([
    ["drones moving", [placed("A", 50.41, 30.51), placed("B", 50.52, 30.72)]],
    ["the same drones in another order", [placed("B", 50.5, 30.7), placed("A", 50.4, 30.5)]],
  ])("stays put for %s", (_, next) => {
    const first = viewMove(null, [placed("A", 50.4, 30.5), placed("B", 50.5, 30.7)], 11);
    expect(viewMove(first.key, next, 11).move).toEqual({ kind: "none" });
  });

  it("does nothing with no drone to show, and fits again once they come back", () => {
    const first = viewMove(null, [placed("A", 50.4, 30.5), placed("B", 50.5, 30.7)], 11);
    const none = viewMove(first.key, [], 11);
    expect(none.move).toEqual({ kind: "none" });
    expect(viewMove(none.key, [placed("A", 50.4, 30.5), placed("B", 50.5, 30.7)], 11).move.kind).toBe("fit");
  });

  it("fits again when one drone of three is replaced by another", () => {
    const first = viewMove(null, [placed("A", 1, 1), placed("B", 2, 2), placed("C", 3, 3)], 5);
    expect(viewMove(first.key, [placed("A", 1, 1), placed("B", 2, 2), placed("D", 3, 3)], 5).move.kind).toBe("fit");
  });
});

const flying = (over: Partial<Parameters<typeof trajectory>[0]> = {}) => ({
  status: "online" as const,
  altitudeM: 6,
  headingDeg: null,
  speedMs: null,
  lat: 50.45,
  lng: 30.52,
  ...over,
});

/** Metres from a to b along a heading (degrees), counting a degree as 111,320 m on both axes. */
const along = (a: [number, number], b: [number, number], headingDeg: number) => {
  const h = (headingDeg * Math.PI) / 180;
  return ((b[0] - a[0]) * Math.sin(h) + (b[1] - a[1]) * Math.cos(h)) * METRES_PER_DEGREE;
};

describe("trajectories", () => {
  it.each([
    ["offline", flying({ status: "offline" })],
    ["at 5 m", flying({ altitudeM: 5 })],
    ["on the ground", flying({ altitudeM: 0 })],
    ["without an altitude", flying({ altitudeM: null })],
  ])("none when %s", (_, d) => {
    expect(trajectory(d)).toBeNull();
  });

  it("at 6 m with no speed: 13 points, 12 steps of 40 m, ending at the drone", () => {
    const t = trajectory(flying())!;
    expect(t).toHaveLength(13);
    expect(t[12]).toEqual([30.52, 50.45]);
    for (let i = 1; i < t.length; i++) expect(along(t[i - 1], t[i], 0)).toBeCloseTo(40, 6);
    expect(along(t[0], t[12], 0)).toBeCloseTo(480, 6);
  });

  it("follows the heading and the ground speed", () => {
    const t = trajectory(flying({ headingDeg: 90, speedMs: 10 }))!;
    for (let i = 1; i < t.length; i++) expect(along(t[i - 1], t[i], 90)).toBeCloseTo(50, 6);
    // Heading east: the line lies to the west of the drone.
    expect(t[0][0]).toBeLessThan(30.52);
  });

  it("wiggles sideways by sin(n / 3) × 0.6 steps", () => {
    const t = trajectory(flying({ headingDeg: 0, speedMs: 8 }))!;
    const step = 40 / METRES_PER_DEGREE;
    t.forEach((p, i) => {
      const n = 12 - i;
      expect(p[0] - 30.52).toBeCloseTo(Math.sin(n / 3) * step * 0.6, 12);
    });
  });
});

describe("the map page's height", () => {
  it.each([
    [1440, 900, true, 900 - 196 - 34],
    [1280, 860, false, 860 - 196],
    [720, 900, false, 900 - 272],
    [721, 900, false, 900 - 196],
    [400, 500, true, 280],
  ])("%i × %i (window bar %s) → %i", (w, h, bar, want) => {
    expect(mapPageHeight(w, h, bar)).toBe(want);
  });
});
