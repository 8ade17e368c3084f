// What saving an area takes: the tiles of every zoom level down to the chosen one, their
// count and an estimate of their size, checked against the limits before anything is
// fetched. Areas may cross the antimeridian (east beyond 180°); latitudes stop where the
// map's square world ends.

/** Latitude where the map's projection ends. */
export const MAX_LAT = 85.0511287798066;
/** The street service has no tiles deeper than this; the map enlarges them beyond. */
export const STREET_MAX_ZOOM = 14;
/** Satellite imagery is saved down to this zoom at most: deeper, the files grow fast. */
export const IMAGERY_MAX_ZOOM = 15;
/** The deepest zoom an operator may choose. */
export const DEEPEST_ZOOM = 16;

/** Limits of one area: the number of files and their estimated size. */
export const MAX_FILES = 100_000;
export const MAX_BYTES = 1024 ** 3;

/** Average sizes measured on country and town tiles; the estimate is only a guide. */
export const STREET_TILE_BYTES = 28_000;
export const IMAGERY_TILE_BYTES = 22_000;
export const PLACES_TILE_BYTES = 4_000;
/** Styles, sprites and glyphs of both themes, about. */
export const RESOURCE_BYTES = 1_500_000;

export interface Area {
  west: number;
  south: number;
  east: number;
  north: number;
}

export interface AreaChoice {
  area: Area;
  /** Deepest zoom chosen by the operator. */
  maxZoom: number;
}

export interface TileRange {
  z: number;
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

export interface Estimate {
  /** Street map tiles (zoom 0 to `streetMaxZoom`). */
  street: number;
  /** Imagery tiles of one layer (zoom 0 to `imageryMaxZoom`); two layers are saved. */
  imagery: number;
  streetMaxZoom: number;
  imageryMaxZoom: number;
  /** Every file: street tiles, both imagery layers. */
  files: number;
  bytes: number;
  /** Why the choice cannot be saved, if it cannot. */
  refusal: "empty" | "files" | "bytes" | null;
}

const clampLat = (lat: number) => Math.max(-MAX_LAT, Math.min(MAX_LAT, lat));

/** Tile column of a longitude in [-180, 180]. */
export function lngToX(lng: number, z: number): number {
  const n = 2 ** z;
  return Math.max(0, Math.min(n - 1, Math.floor(((lng + 180) / 360) * n)));
}

/** Tile row of a latitude (north is row 0). */
export function latToY(lat: number, z: number): number {
  const n = 2 ** z;
  const r = (clampLat(lat) * Math.PI) / 180;
  const y = ((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * n;
  return Math.max(0, Math.min(n - 1, Math.floor(y)));
}

/** The area's longitudes as one or two spans within [-180, 180]. */
export function lngSpans(a: Area): [number, number][] {
  const width = a.east - a.west;
  if (!(width > 0)) return [];
  if (width >= 360) return [[-180, 180]];
  const west = ((((a.west + 180) % 360) + 360) % 360) - 180;
  const east = west + width;
  if (east <= 180) return [[west, east]];
  return [
    [west, 180],
    [-180, east - 360],
  ];
}

/** The area's sane form: latitudes within the map, a positive width; null for none. */
export function normalArea(a: Area): Area | null {
  const south = clampLat(a.south);
  const north = clampLat(a.north);
  if (!(north > south) || !(a.east > a.west)) return null;
  if (a.east - a.west >= 360) return { west: -180, east: 180, south, north };
  return { west: a.west, east: a.east, south, north };
}

/** Rounds to what the backend keeps (6 decimals), so a resumed save plans the same tiles. */
export const roundArea = (a: Area): Area => {
  const r = (v: number) => Math.round(v * 1e6) / 1e6;
  return { west: r(a.west), south: r(a.south), east: r(a.east), north: r(a.north) };
};

/** Tile ranges of one zoom level; the two spans of an antimeridian area never overlap. */
export function rangesAt(a: Area, z: number): TileRange[] {
  const n = a && normalArea(a);
  if (!n) return [];
  // Edges that fall exactly on a tile border take no tile beyond it.
  const eps = 1e-9;
  const y0 = latToY(n.north, z);
  const y1 = latToY(n.south + eps, z);
  const xs: [number, number][] = [];
  for (const [w, e] of lngSpans(n)) xs.push([lngToX(w, z), lngToX(e - eps, z)]);
  xs.sort((p, q) => p[0] - q[0]);
  const merged: [number, number][] = [];
  for (const [x0, x1] of xs) {
    const last = merged[merged.length - 1];
    if (last && x0 <= last[1] + 1) last[1] = Math.max(last[1], x1);
    else merged.push([x0, x1]);
  }
  return merged.map(([x0, x1]) => ({ z, x0, x1, y0, y1 }));
}

export function countAt(a: Area, z: number): number {
  return rangesAt(a, z).reduce((sum, r) => sum + (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1), 0);
}

export function countTo(a: Area, maxZoom: number): number {
  let sum = 0;
  for (let z = 0; z <= maxZoom; z++) sum += countAt(a, z);
  return sum;
}

/** Count and size of a choice, and whether it is within the limits. */
export function estimate(choice: AreaChoice): Estimate {
  const streetMaxZoom = Math.min(choice.maxZoom, STREET_MAX_ZOOM);
  const imageryMaxZoom = Math.min(choice.maxZoom, IMAGERY_MAX_ZOOM);
  const area = normalArea(choice.area);
  if (!area) return { street: 0, imagery: 0, streetMaxZoom, imageryMaxZoom, files: 0, bytes: 0, refusal: "empty" };
  const street = countTo(area, streetMaxZoom);
  const imagery = countTo(area, imageryMaxZoom);
  const files = street + 2 * imagery;
  const bytes = street * STREET_TILE_BYTES + imagery * (IMAGERY_TILE_BYTES + PLACES_TILE_BYTES) + RESOURCE_BYTES;
  const refusal = files > MAX_FILES ? "files" : bytes > MAX_BYTES ? "bytes" : null;
  return { street, imagery, streetMaxZoom, imageryMaxZoom, files, bytes, refusal };
}

/** Every tile of the ranges, zoom by zoom, as [z, x, y]. */
export function* tilesOf(a: Area, maxZoom: number): Generator<[number, number, number]> {
  for (let z = 0; z <= maxZoom; z++)
    for (const r of rangesAt(a, z))
      for (let x = r.x0; x <= r.x1; x++) for (let y = r.y0; y <= r.y1; y++) yield [z, x, y];
}

/** Whether a tile touches the area: the map asks the archive only for such tiles. */
export function tileInArea(a: Area, z: number, x: number, y: number): boolean {
  return rangesAt(a, z).some((r) => x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1);
}
