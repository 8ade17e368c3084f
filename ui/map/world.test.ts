import { describe, expect, it } from "vitest";
import topology from "world-atlas/countries-50m.json";
import { worldFromTopology } from "./world";
import { offlineStyle, WORLD_COAST, WORLD_LAND } from "./styles";

describe("world layer", () => {
  const world = worldFromTopology(topology as never);
  it("has land, coasts and borders", () => {
    const land = world.land as GeoJSON.FeatureCollection;
    expect(land.features.length).toBeGreaterThan(0);
    expect(world.coast.coordinates.length).toBeGreaterThan(1000);
    expect(world.borders.coordinates.length).toBeGreaterThan(100);
  });
  it("lies under the grid in the built-in style, in both themes", () => {
    for (const theme of ["light", "dark"] as const) {
      const ids = offlineStyle(theme, { world }).layers.map((l) => l.id);
      expect(ids.indexOf(WORLD_LAND)).toBeLessThan(ids.indexOf("grid-minor"));
      expect(ids.indexOf(WORLD_COAST)).toBeLessThan(ids.indexOf("grid-minor"));
    }
    // Without it (still loading), the grid alone on its plain background.
    expect(offlineStyle("light").layers.map((l) => l.id)).toEqual(["background", "grid-minor", "grid-major"]);
  });
});
