import { describe, expect, it } from "vitest";
import { MAX_BYTES, MAX_FILES, MAX_LAT, countAt, estimate, latToY, lngSpans, lngToX, rangesAt, tileInArea, tilesOf, type Area } from "./plan";

const kyiv: Area = { west: 30.4, south: 50.4, east: 30.6, north: 50.5 };

describe("area choices", () => {
  // Counts worked out by hand from the tile grid: a small town area, the whole world at a
  // shallow zoom, an area across the antimeridian, one reaching past the poles' limit.
  const cases: { what: string; area: Area; maxZoom: number; street: number; imagery: number; refusal: string | null }[] = [
    { what: "a town, zoom 10", area: kyiv, maxZoom: 10, street: 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 2, imagery: 12, refusal: null },
    { what: "the whole world, zoom 2", area: { west: -180, south: -85, east: 180, north: 85 }, maxZoom: 2, street: 1 + 4 + 16, imagery: 21, refusal: null },
    { what: "past the poles counts as the map's edge", area: { west: -180, south: -90, east: 180, north: 90 }, maxZoom: 1, street: 1 + 4, imagery: 5, refusal: null },
    { what: "wider than the world counts once", area: { west: -300, south: -85, east: 300, north: 85 }, maxZoom: 1, street: 5, imagery: 5, refusal: null },
    { what: "across the antimeridian (east past 180)", area: { west: 170, south: -20, east: 190, north: -10 }, maxZoom: 2, street: 1 + 2 + 2, imagery: 5, refusal: null },
    { what: "across the antimeridian (west before -180)", area: { west: -190, south: -20, east: -170, north: -10 }, maxZoom: 2, street: 5, imagery: 5, refusal: null },
    { what: "a thin strip north of the map's edge", area: { west: 0, south: 86, east: 10, north: 89 }, maxZoom: 5, street: 0, imagery: 0, refusal: "empty" },
    { what: "no width", area: { west: 10, south: 0, east: 10, north: 5 }, maxZoom: 5, street: 0, imagery: 0, refusal: "empty" },
    { what: "a country down to street level: too many tiles", area: { west: 22, south: 44, east: 40, north: 52.5 }, maxZoom: 14, street: -1, imagery: -1, refusal: "files" },
  ];
  for (const c of cases)
    it(c.what, () => {
      const e = estimate({ area: c.area, maxZoom: c.maxZoom });
      if (c.street >= 0) expect(e.street).toBe(c.street);
      if (c.imagery >= 0) expect(e.imagery).toBe(c.imagery);
      expect(e.refusal).toBe(c.refusal);
      if (!e.refusal) {
        expect(e.files).toBe(e.street + 2 * e.imagery);
        expect(e.files).toBeLessThanOrEqual(MAX_FILES);
        expect(e.bytes).toBeLessThanOrEqual(MAX_BYTES);
      }
    });

  it("refuses by size when the files are within their limit but too large together", () => {
    // About 1.6° by 1.2° down to zoom 15: some 77,000 files, over a gibibyte; zoom 14 is fine.
    const area = { west: 30, south: 50, east: 31.6, north: 51.2 };
    const deep = estimate({ area, maxZoom: 15 });
    expect(deep.files).toBeLessThan(MAX_FILES);
    expect(deep.refusal).toBe("bytes");
    expect(estimate({ area, maxZoom: 14 }).refusal).toBeNull();
  });

  it("caps the street tiles at the service's deepest zoom and the imagery at its own", () => {
    const e = estimate({ area: { west: 30.5, south: 50.44, east: 30.51, north: 50.45 }, maxZoom: 16 });
    expect(e.streetMaxZoom).toBe(14);
    expect(e.imageryMaxZoom).toBe(15);
  });

  it("counts every tile it lists, each once", () => {
    const area = { west: 178, south: 60, east: 183, north: 66 };
    const seen = new Set<string>();
    for (const [z, x, y] of tilesOf(area, 6)) seen.add(`${z}/${x}/${y}`);
    let sum = 0;
    for (let z = 0; z <= 6; z++) sum += countAt(area, z);
    expect(seen.size).toBe(sum);
    // Both sides of the antimeridian are in it at zoom 6: column 63 and column 0.
    expect(seen.has(`6/63/${latToY(63, 6)}`)).toBe(true);
    expect(seen.has(`6/0/${latToY(63, 6)}`)).toBe(true);
    expect(tileInArea(area, 6, 0, latToY(63, 6))).toBe(true);
    expect(tileInArea(area, 6, 10, latToY(63, 6))).toBe(false);
  });
});

describe("tile grid", () => {
  it("maps the world's corners and edges to the grid", () => {
    expect([lngToX(-180, 3), lngToX(180, 3), lngToX(0, 3)]).toEqual([0, 7, 4]);
    expect([latToY(MAX_LAT, 3), latToY(-MAX_LAT, 3), latToY(90, 3), latToY(-90, 3)]).toEqual([0, 7, 0, 7]);
  });
  it("splits longitudes at the antimeridian", () => {
    expect(lngSpans({ west: 170, south: 0, east: 190, north: 1 })).toEqual([
      [170, 180],
      [-180, -170],
    ]);
    expect(lngSpans({ west: -10, south: 0, east: 10, north: 1 })).toEqual([[-10, 10]]);
    expect(lngSpans({ west: 10, south: 0, east: 10, north: 1 })).toEqual([]);
  });
  it("an edge on a tile border takes no tile beyond it", () => {
    // Zoom 1: the area ends exactly on the meridian and equator.
    expect(rangesAt({ west: -90, south: 0, east: 0, north: 40 }, 1)).toEqual([{ z: 1, x0: 0, x1: 0, y0: 0, y1: 0 }]);
  });
});
