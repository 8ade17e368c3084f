// The base maps: where their styles and tiles come from, the raster style of the satellite
// map, the built-in style used while the tile services cannot be reached, and the credits.

import type { Map as MapLibreMap } from "maplibre-gl";
import type { Basemap, ResolvedTheme } from "../shell/prefs";
import type { WorldLayer } from "./world";

export type StyleSpec = Exclude<Parameters<MapLibreMap["setStyle"]>[0], string | null>;

export interface MapOrigins {
  street: string;
  satellite: string;
}

/** The build's tile services, used when the page is not told others. */
export const DEFAULT_ORIGINS: MapOrigins = {
  street: "https://tiles.openfreemap.org",
  satellite: "https://server.arcgisonline.com",
};

export const STREET_META = "vuzi-map-street-origin";
export const SATELLITE_META = "vuzi-map-satellite-origin";

/** "scheme://host[:port]" of an http or https URL; null for anything else. */
export function originOf(text: string | null | undefined): string | null {
  if (!text) return null;
  try {
    const u = new URL(text.trim());
    if ((u.protocol !== "http:" && u.protocol !== "https:") || !u.hostname || u.username || u.password) return null;
    return u.origin;
  } catch {
    return null;
  }
}

/** The tile services the window or the bridge handed to the page, else the build's. */
export function mapOrigins(doc: Document | null = typeof document !== "undefined" ? document : null): MapOrigins {
  const meta = (name: string) => doc?.querySelector<HTMLMetaElement>(`meta[name="${name}"]`)?.content;
  return {
    street: originOf(meta(STREET_META)) ?? DEFAULT_ORIGINS.street,
    satellite: originOf(meta(SATELLITE_META)) ?? DEFAULT_ORIGINS.satellite,
  };
}

export const cityStyleUrl = (origins: MapOrigins, theme: ResolvedTheme) =>
  `${origins.street}/styles/${theme === "dark" ? "dark" : "positron"}`;

const IMAGERY = "ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}";
const PLACES = "ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}";

export function satelliteStyle(origins: MapOrigins): StyleSpec {
  return {
    version: 8,
    sources: {
      base: { type: "raster", tiles: [`${origins.satellite}/${IMAGERY}`], tileSize: 256, maxzoom: 19 },
      places: { type: "raster", tiles: [`${origins.satellite}/${PLACES}`], tileSize: 256, maxzoom: 19 },
    },
    layers: [
      { id: "base", type: "raster", source: "base" },
      { id: "places", type: "raster", source: "places" },
    ],
  };
}

/** The style of a base map: a URL the map fetches, or a style built here. */
export const onlineStyle = (basemap: Basemap, theme: ResolvedTheme, origins: MapOrigins): string | StyleSpec =>
  basemap === "city" ? cityStyleUrl(origins, theme) : satelliteStyle(origins);

/** What to fetch to learn whether a base map's service answers again. */
export const probeUrl = (basemap: Basemap, theme: ResolvedTheme, origins: MapOrigins) =>
  basemap === "city" ? cityStyleUrl(origins, theme) : `${origins.satellite}/${IMAGERY.replace("{z}/{y}/{x}", "0/0/0")}`;

/** Source of the coordinate grid in the built-in style. */
export const GRID_SOURCE = "grid";

/** Sources of the world layer in the built-in style. */
export const WORLD_LAND = "world-land";
export const WORLD_COAST = "world-coast";
export const WORLD_BORDERS = "world-borders";

export const OFFLINE_COLOURS: Record<
  ResolvedTheme,
  { background: string; minor: string; major: string; label: string; halo: string; sea: string; land: string; coast: string; border: string }
> = {
  light: {
    background: "#eef1f5",
    minor: "rgba(89, 97, 111, 0.16)",
    major: "rgba(89, 97, 111, 0.32)",
    label: "#59616f",
    halo: "#eef1f5",
    sea: "#d9e4ee",
    land: "#f3f2ee",
    coast: "#93a3b5",
    border: "#b4a9b8",
  },
  dark: {
    background: "#141a22",
    minor: "rgba(152, 162, 176, 0.13)",
    major: "rgba(152, 162, 176, 0.27)",
    label: "#98a2b0",
    halo: "#141a22",
    sea: "#0d1620",
    land: "#1b222b",
    coast: "#4a5d72",
    border: "#4b4456",
  },
};

/** What the built-in style shows besides the grid: the world layer and saved areas. */
export interface OfflineExtras {
  world?: WorldLayer | null;
  sources?: StyleSpec["sources"];
  layers?: StyleSpec["layers"];
  sprite?: StyleSpec["sprite"];
  glyphs?: string;
}

/**
 * The built-in style for a map without its tile services: the world layer (sea, land,
 * borders, coasts) when it is in, the saved areas over it, and the coordinate grid on top
 * (its lines fed by the view, its labels drawn along the edges).
 */
export function offlineStyle(theme: ResolvedTheme, extras: OfflineExtras = {}): StyleSpec {
  const c = OFFLINE_COLOURS[theme];
  const world = extras.world;
  const worldSources: StyleSpec["sources"] = world
    ? {
        [WORLD_LAND]: { type: "geojson", data: world.land, tolerance: 0.6 },
        [WORLD_COAST]: { type: "geojson", data: { type: "Feature", properties: {}, geometry: world.coast }, tolerance: 0.6 },
        [WORLD_BORDERS]: { type: "geojson", data: { type: "Feature", properties: {}, geometry: world.borders }, tolerance: 0.6 },
      }
    : {};
  const worldLayers: StyleSpec["layers"] = world
    ? [
        { id: WORLD_LAND, type: "fill", source: WORLD_LAND, paint: { "fill-color": c.land } },
        {
          id: WORLD_BORDERS,
          type: "line",
          source: WORLD_BORDERS,
          paint: { "line-color": c.border, "line-width": ["interpolate", ["linear"], ["zoom"], 2, 0.6, 8, 1.4], "line-dasharray": [3, 2] },
        },
        {
          id: WORLD_COAST,
          type: "line",
          source: WORLD_COAST,
          paint: { "line-color": c.coast, "line-width": ["interpolate", ["linear"], ["zoom"], 2, 0.7, 8, 1.6] },
        },
      ]
    : [];
  return {
    version: 8,
    metadata: { "vuzi:offline": true },
    ...(extras.sprite ? { sprite: extras.sprite } : {}),
    ...(extras.glyphs ? { glyphs: extras.glyphs } : {}),
    sources: {
      ...worldSources,
      ...(extras.sources ?? {}),
      [GRID_SOURCE]: { type: "geojson", data: { type: "FeatureCollection", features: [] } },
    },
    layers: [
      { id: "background", type: "background", paint: { "background-color": world ? c.sea : c.background } },
      ...worldLayers,
      ...(extras.layers ?? []),
      {
        id: "grid-minor",
        type: "line",
        source: GRID_SOURCE,
        filter: ["!", ["get", "major"]],
        paint: { "line-color": c.minor, "line-width": 1 },
      },
      {
        id: "grid-major",
        type: "line",
        source: GRID_SOURCE,
        filter: ["get", "major"],
        paint: { "line-color": c.major, "line-width": 1.2 },
      },
    ],
  };
}

/** Sources whose tiles tell whether a base map's service answers. */
export const BASE_SOURCES: Record<Basemap, (id: string) => boolean> = {
  city: (id) => id !== GRID_SOURCE && !id.startsWith("vuzi-") && !id.startsWith("world-") && !id.startsWith("saved-"),
  satellite: (id) => id === "base" || id === "places",
};

export interface Credit {
  text: string;
  href?: string;
}

/** The providers' own attribution wording, shown as it stands in every language. */
export const CREDITS: Record<Basemap, Credit[]> = {
  city: [
    { text: "© OpenStreetMap contributors", href: "https://www.openstreetmap.org/copyright" },
    { text: "© OpenMapTiles", href: "https://openmaptiles.org/" },
    { text: "© OpenFreeMap", href: "https://openfreemap.org/" },
  ],
  satellite: [{ text: "Imagery © Esri, Maxar, Earthstar Geographics" }],
};
