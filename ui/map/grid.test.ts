import { describe, expect, it } from "vitest";
import { GRID_MAX_LINES, gridLabel, gridLines, gridStep, gridValues } from "./grid";

describe("grid spacing", () => {
  it.each([
    [{ west: 30.2, south: 50.3, east: 30.85, north: 50.6 }, 0.1],
    [{ west: 30.5, south: 50.44, east: 30.56, north: 50.46 }, 0.01],
    [{ west: -180, south: -85, east: 180, north: 85 }, 45],
    [{ west: 30.5234, south: 50.45, east: 30.5236, north: 50.4501 }, 0.0001],
  ])("%o → %f", (b, step) => {
    expect(gridStep(b)).toBe(step);
  });

  it("never puts more than the allowed lines across the view", () => {
    for (let span = 0.0004; span < 300; span *= 1.37) {
      const step = gridStep({ west: 0, south: 0, east: span, north: span / 2 });
      expect(span / step).toBeLessThanOrEqual(GRID_MAX_LINES);
    }
  });
});

describe("grid values", () => {
  it("are exact multiples of the step", () => {
    expect(gridValues(30.21, 30.66, 0.1)).toEqual([30.3, 30.4, 30.5, 30.6]);
    expect(gridValues(-0.12, 0.1, 0.05)).toEqual([-0.1, -0.05, 0, 0.05, 0.1]);
  });

  it("keep to a limit when given one", () => {
    expect(gridValues(70, 100, 10, [-85, 85])).toEqual([70, 80]);
  });
});

describe("grid labels", () => {
  it.each([
    [30.5, 0.1, "lng", "30.5°E"],
    [30.55, 0.05, "lng", "30.55°E"],
    [-73.9, 0.1, "lng", "73.9°W"],
    [50.45, 0.05, "lat", "50.45°N"],
    [-33.9, 0.1, "lat", "33.9°S"],
    [0, 0.01, "lat", "0°"],
    [30, 10, "lng", "30°E"],
    [30.5235, 0.0005, "lng", "30.5235°E"],
  ] as const)("%f at %f (%s) → %s", (v, step, axis, want) => {
    expect(gridLabel(v, step, axis)).toBe(want);
  });
});

describe("grid lines", () => {
  it("cover the view and one view around it, every fifth line major", () => {
    const g = gridLines({ west: 30.4, south: 50.4, east: 30.6, north: 50.5 }, 0.05);
    const meridians = g.features.filter((f) => f.geometry.coordinates[0][0] === f.geometry.coordinates[1][0]);
    const parallels = g.features.filter((f) => f.geometry.coordinates[0][1] === f.geometry.coordinates[1][1]);
    expect(meridians.map((f) => f.geometry.coordinates[0][0])).toEqual(gridValues(30.2, 30.8, 0.05));
    expect(parallels.map((f) => f.geometry.coordinates[0][1])).toEqual(gridValues(50.3, 50.6, 0.05));
    expect(meridians.filter((f) => f.properties.major).map((f) => f.geometry.coordinates[0][0])).toEqual([30.25, 30.5, 30.75]);
    for (const f of meridians) expect(f.geometry.coordinates.map((c) => c[1])).toEqual([50.3, 50.6]);
  });

  it("stay inside the map's latitudes", () => {
    const g = gridLines({ west: -180, south: -85, east: 180, north: 85 });
    for (const f of g.features) for (const [, lat] of f.geometry.coordinates) expect(Math.abs(lat)).toBeLessThanOrEqual(85);
  });
});
