import { describe, expect, it } from "vitest";
import type { SavedArea } from "../../lib/contract";
import { areaInView, savedBase, savedExtras, savedTileUrl } from "./areaStyle";
import { latToY, lngToX } from "./plan";

const ORIGINS = { street: "https://street.test", satellite: "https://imagery.test" };
const BASE = savedBase("http://127.0.0.1:4000/index.html#/map");
const area = (id: string, bounds: SavedArea["bounds"], max_zoom = 12, imagery_max_zoom = 10): SavedArea => ({
  id,
  name: id,
  bounds,
  min_zoom: 0,
  max_zoom,
  imagery_max_zoom,
  created: "2026-12-15T10:00:00Z",
  bytes: 1,
  stored: 1,
  planned: 1,
});
const KYIV = area("000000000000000a", [30.4, 50.4, 30.6, 50.5]);
const FIJI = area("000000000000000b", [177, -19, 181, -16]);
const x = lngToX(30.5, 12);
const y = latToY(50.45, 12);

describe("saved tiles preferred to the service", () => {
  const cases: [string, string, string | null][] = [
    ["a street tile inside", `https://street.test/planet/v1/12/${x}/${y}.pbf`, `${BASE}${KYIV.id}/t/12/${x}/${y}`],
    ["a street tile deeper than saved", `https://street.test/planet/v1/13/${2 * x}/${2 * y}.pbf`, null],
    ["a street tile outside", `https://street.test/planet/v1/12/0/0.pbf`, null],
    ["imagery inside (its path says z/y/x)", `https://imagery.test/ArcGIS/rest/services/World_Imagery/MapServer/tile/10/${y >> 2}/${x >> 2}`, `${BASE}${KYIV.id}/i/base/10/${x >> 2}/${y >> 2}`],
    ["places overlay inside", `https://imagery.test/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/10/${y >> 2}/${x >> 2}`, `${BASE}${KYIV.id}/i/places/10/${x >> 2}/${y >> 2}`],
    ["imagery deeper than saved", `https://imagery.test/ArcGIS/rest/services/World_Imagery/MapServer/tile/11/${y >> 1}/${x >> 1}`, null],
    ["another origin", `https://other.test/planet/v1/12/${x}/${y}.pbf`, null],
    ["across the antimeridian, east side", `https://street.test/planet/v1/8/0/${latToY(-17, 8)}.pbf`, `${BASE}${FIJI.id}/t/8/0/${latToY(-17, 8)}`],
    ["a style", "https://street.test/styles/positron", null],
  ];
  for (const [what, url, want] of cases) it(what, () => expect(savedTileUrl(url, [KYIV, FIJI], ORIGINS, BASE)).toBe(want));
  it("nothing saved: nothing changes", () => expect(savedTileUrl(`https://street.test/planet/v1/12/${x}/${y}.pbf`, [], ORIGINS, BASE)).toBeNull());
});

describe("offline style of saved areas", () => {
  const style = {
    sources: { omt: { type: "vector", url: "https://street.test/planet" }, hills: { type: "raster", url: "https://street.test/hills" } },
    sprite: "https://street.test/sprites/ofm",
    glyphs: "https://street.test/fonts/{fontstack}/{range}.pbf",
    layers: [
      { id: "bg", type: "background" },
      { id: "water", type: "fill", source: "omt" },
      { id: "shade", type: "raster", source: "hills" },
    ],
  };
  it("draws each area's street style from its archive, without its background", () => {
    const x = savedExtras("city", [KYIV], new Map([[KYIV.id, style]]), ORIGINS, BASE);
    expect(Object.keys(x.sources ?? {})).toEqual([`saved-${KYIV.id}-omt`]);
    expect((x.sources as Record<string, { tiles: string[]; bounds: number[] }>)[`saved-${KYIV.id}-omt`].tiles).toEqual([`${BASE}${KYIV.id}/t/{z}/{x}/{y}`]);
    expect(x.layers?.map((l) => l.id)).toEqual([`saved-${KYIV.id}-water`]);
    expect(x.sprite).toBe(`${BASE}${KYIV.id}/r//sprites/ofm`);
    expect(x.glyphs).toBe(`${BASE}${KYIV.id}/r//fonts/{fontstack}/{range}.pbf`);
  });
  it("imagery for the satellite map; an area across the antimeridian has no source bounds", () => {
    const x = savedExtras("satellite", [KYIV, FIJI], new Map(), ORIGINS, BASE);
    const src = x.sources as Record<string, { bounds?: number[]; maxzoom: number }>;
    expect(src[`saved-${KYIV.id}-base`].bounds).toEqual(KYIV.bounds);
    expect(src[`saved-${KYIV.id}-base`].maxzoom).toBe(10);
    expect(src[`saved-${FIJI.id}-places`].bounds).toBeUndefined();
    expect(x.layers).toHaveLength(4);
  });
});

describe("which of the two the view shows", () => {
  const view = (lng: number, lat: number) => ({ west: lng - 0.01, east: lng + 0.01, south: lat - 0.01, north: lat + 0.01 });
  it("a saved area under the view's centre", () => expect(areaInView([KYIV, FIJI], view(30.5, 50.45))?.id).toBe(KYIV.id));
  it("the world layer elsewhere", () => expect(areaInView([KYIV, FIJI], view(10, 10))).toBeNull());
  it("an antimeridian area seen from its west side", () => expect(areaInView([KYIV, FIJI], view(-179.5, -17))?.id).toBe(FIJI.id));
});
