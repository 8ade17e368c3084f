// The world layer under the built-in style: land, sea, coastlines and country borders from
// Natural Earth (1:50m, the `world-atlas` package), so a map without its tile services
// still shows the ground at country scale. Loaded the first time the built-in style is
// shown: nothing of it is in the page's first paint or in the online map's way.

import { feature, mesh } from "topojson-client";
import type { GeometryCollection, Topology } from "topojson-specification";

export interface WorldLayer {
  /** Land polygons; their holes are the largest lakes and inland seas. */
  land: GeoJSON.FeatureCollection | GeoJSON.Feature;
  /** Every edge of the land: the coastlines. */
  coast: GeoJSON.MultiLineString;
  /** Edges shared by two countries. */
  borders: GeoJSON.MultiLineString;
}

type WorldTopology = Topology<{ countries: GeometryCollection; land: GeometryCollection }>;

/** The layer from the package's topology. */
export function worldFromTopology(topo: WorldTopology): WorldLayer {
  return {
    land: feature(topo, topo.objects.land),
    coast: mesh(topo, topo.objects.land),
    borders: mesh(topo, topo.objects.countries, (a, b) => a !== b),
  };
}

let loading: Promise<WorldLayer> | null = null;

/** The world layer, read once per page. */
export function loadWorld(): Promise<WorldLayer> {
  loading ??= import("world-atlas/countries-50m.json").then((m) => worldFromTopology((m.default ?? m) as unknown as WorldTopology));
  loading.catch(() => (loading = null));
  return loading;
}
