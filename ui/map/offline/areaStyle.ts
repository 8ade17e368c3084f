// How the map uses saved areas. Online, a tile that a saved area holds is asked of the
// page's own origin instead of the service. Offline, the built-in style gets each saved
// area drawn over the world layer: its own copy of the street style (fed by its archive),
// or its satellite imagery.

import type { SavedArea } from "../../lib/contract";
import type { Basemap, ResolvedTheme } from "../../shell/prefs";
import type { MapOrigins, OfflineExtras, StyleSpec } from "../styles";
import { tileInArea, type Area } from "./plan";

export const areaOf = (a: SavedArea): Area => ({ west: a.bounds[0], south: a.bounds[1], east: a.bounds[2], north: a.bounds[3] });

/** Where the page's own origin serves saved files ("…/offline/"). */
export const savedBase = (baseUri: string) => new URL("offline/", new URL("/", baseUri)).href;

const IMAGERY_PATH = /\/ArcGIS\/rest\/services\/(World_Imagery|Reference\/World_Boundaries_and_Places)\/MapServer\/tile\/(\d+)\/(\d+)\/(\d+)$/;
const STREET_TILE = /\/(\d+)\/(\d+)\/(\d+)(\.[a-z]+)?$/;

/** The saved area holding a tile, newest first; null when none does. */
export function areaHolding(areas: readonly SavedArea[], kind: "t" | "i", z: number, x: number, y: number): SavedArea | null {
  for (const a of areas) {
    const deepest = kind === "t" ? a.max_zoom : a.imagery_max_zoom;
    if (z <= deepest && tileInArea(areaOf(a), z, x, y)) return a;
  }
  return null;
}

/**
 * The saved copy of a tile request to one of the tile services, or null to let it go to the
 * service. Only tiles: styles and their files come from the service while it answers.
 */
export function savedTileUrl(url: string, areas: readonly SavedArea[], origins: MapOrigins, base: string): string | null {
  if (!areas.length) return null;
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return null;
  }
  if (u.origin === origins.satellite) {
    const m = IMAGERY_PATH.exec(u.pathname);
    if (m) {
      const [z, y, x] = [Number(m[2]), Number(m[3]), Number(m[4])];
      const layer = m[1] === "World_Imagery" ? "base" : "places";
      const a = areaHolding(areas, "i", z, x, y);
      if (a) return `${base}${a.id}/i/${layer}/${z}/${x}/${y}`;
      return null;
    }
  }
  if (u.origin === origins.street && !u.search) {
    const m = STREET_TILE.exec(u.pathname);
    if (m) {
      const [z, x, y] = [Number(m[1]), Number(m[2]), Number(m[3])];
      const a = areaHolding(areas, "t", z, x, y);
      if (a) return `${base}${a.id}/t/${z}/${x}/${y}`;
    }
  }
  return null;
}

/** The saved area the view looks at (its centre inside it), for the quiet note. */
export function areaInView(areas: readonly SavedArea[], view: Area): SavedArea | null {
  const lng = (view.west + view.east) / 2;
  const lat = (view.south + view.north) / 2;
  for (const a of areas) {
    const [w, s, e, n] = a.bounds;
    if (lat < s || lat > n) continue;
    for (const shift of [0, 360, -360]) if (lng + shift >= w && lng + shift <= e) return a;
  }
  return null;
}

type AnyStyle = {
  sources?: Record<string, { type?: string; data?: unknown } & Record<string, unknown>>;
  layers?: ({ id: string; type: string; source?: string } & Record<string, unknown>)[];
  sprite?: unknown;
  glyphs?: string;
};

/** A URL of the street service as the archive serves it ("…/offline/ID/r/PATH"). */
function savedResource(url: string, origins: MapOrigins, base: string, id: string): string | null {
  try {
    const u = new URL(url);
    if (u.origin !== origins.street) return null;
    // Keep the map's own placeholders readable: they are filled in after this.
    return `${base}${id}/r/${u.pathname.replace(/%7B/gi, "{").replace(/%7D/gi, "}")}`;
  } catch {
    return null;
  }
}

/** Source bounds: none for an area across the antimeridian, which the map's bounds cannot hold. */
const sourceBounds = (a: SavedArea) => (a.bounds[2] <= 180 && a.bounds[0] >= -180 ? { bounds: a.bounds } : {});

/**
 * The saved areas as parts of the built-in style. `styles` holds each area's saved street
 * style of the current theme (null when the area has none).
 */
export function savedExtras(
  basemap: Basemap,
  areas: readonly SavedArea[],
  styles: ReadonlyMap<string, unknown>,
  origins: MapOrigins,
  base: string,
): Omit<OfflineExtras, "world"> {
  const sources: NonNullable<StyleSpec["sources"]> = {};
  const layers: NonNullable<StyleSpec["layers"]> = [];
  let sprite: string | undefined;
  let glyphs: string | undefined;
  // The oldest first, so that the newest is drawn on top where areas overlap.
  for (const a of [...areas].reverse()) {
    const prefix = `saved-${a.id}-`;
    if (basemap === "satellite") {
      for (const layer of ["base", "places"] as const) {
        sources[prefix + layer] = {
          type: "raster",
          tiles: [`${base}${a.id}/i/${layer}/{z}/{x}/{y}`],
          tileSize: 256,
          minzoom: 0,
          maxzoom: a.imagery_max_zoom,
          ...sourceBounds(a),
        } as never;
        layers.push({ id: prefix + layer, type: "raster", source: prefix + layer });
      }
      continue;
    }
    const style = styles.get(a.id) as AnyStyle | null | undefined;
    if (!style?.layers) continue;
    const kept = new Set<string>();
    for (const [name, src] of Object.entries(style.sources ?? {})) {
      if (src.type === "vector") {
        sources[prefix + name] = {
          type: "vector",
          tiles: [`${base}${a.id}/t/{z}/{x}/{y}`],
          minzoom: 0,
          maxzoom: a.max_zoom,
          ...sourceBounds(a),
        } as never;
        kept.add(name);
      } else if (src.type === "geojson" && typeof src.data === "object" && src.data !== null) {
        sources[prefix + name] = src as never;
        kept.add(name);
      }
    }
    for (const l of style.layers) {
      // The area's background would hide the world layer around it.
      if (l.type === "background" || !l.source || !kept.has(l.source)) continue;
      layers.push({ ...l, id: prefix + l.id, source: prefix + l.source } as never);
    }
    if (typeof style.sprite === "string") sprite = savedResource(style.sprite, origins, base, a.id) ?? sprite;
    if (style.glyphs) glyphs = savedResource(style.glyphs, origins, base, a.id) ?? glyphs;
  }
  return { sources, layers, sprite, glyphs };
}

/** The saved street style of a theme, as the archive serves it. */
export const savedStyleUrl = (base: string, id: string, theme: ResolvedTheme) => `${base}${id}/r//styles/${theme === "dark" ? "dark" : "positron"}`;
