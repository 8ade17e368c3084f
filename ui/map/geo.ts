// What the map shows and where it looks: which drones get a marker, when the view moves,
// the trajectory drawn behind a flying drone. Pure functions, free of the map component.

import type { DroneRecord } from "../model/types";

export type LngLat = [lng: number, lat: number];

export const INITIAL_CENTER: LngLat = [30.5234, 50.4501];
export const INITIAL_ZOOM = 10.5;
export const FIT_PADDING = 56;
export const FIT_MAX_ZOOM = 12;
export const JUMP_MIN_ZOOM = 11;
/** Above this many markers they are drawn by the map itself instead of as page elements. */
export const LARGE_FLEET = 100;

/** Metres per degree of latitude, as the trajectory sketch counts them. */
export const METRES_PER_DEGREE = 111320;

type Placed = Pick<DroneRecord, "id" | "lat" | "lng" | "unpolled">;

/** A drone gets a marker once it has answered a status poll and reports a position other than 0, 0. */
export const hasMarker = (d: Placed) => !d.unpolled && !(d.lat === 0 && d.lng === 0);

export function markerDrones<D extends Placed>(drones: readonly D[]): D[] {
  return drones.filter(hasMarker);
}

/** The set of shown drones as one comparable text: their record ids, sorted. */
export function shownKey(shown: readonly Pick<DroneRecord, "id">[]): string {
  return shown
    .map((d) => d.id)
    .sort()
    .join("\n");
}

export type ViewMove =
  | { kind: "none" }
  | { kind: "fit"; bounds: [LngLat, LngLat]; padding: number; maxZoom: number }
  | { kind: "jump"; center: LngLat; zoom: number };

/**
 * How the view follows the set of shown drones: nothing while the set stays the same
 * (moving drones alone never move the map); when it changes, fit two or more positions,
 * or jump to a single one without zooming out past 11.
 */
export function viewMove(previousKey: string | null, shown: readonly Pick<DroneRecord, "id" | "lat" | "lng">[], zoom: number): { key: string; move: ViewMove } {
  const key = shownKey(shown);
  if (key === previousKey || shown.length === 0) return { key, move: { kind: "none" } };
  if (shown.length === 1) return { key, move: { kind: "jump", center: [shown[0].lng, shown[0].lat], zoom: Math.max(zoom, JUMP_MIN_ZOOM) } };
  let west = Infinity,
    south = Infinity,
    east = -Infinity,
    north = -Infinity;
  for (const d of shown) {
    west = Math.min(west, d.lng);
    east = Math.max(east, d.lng);
    south = Math.min(south, d.lat);
    north = Math.max(north, d.lat);
  }
  return {
    key,
    move: { kind: "fit", bounds: [[west, south], [east, north]], padding: FIT_PADDING, maxZoom: FIT_MAX_ZOOM },
  };
}

type Flying = Pick<DroneRecord, "status" | "altitudeM" | "headingDeg" | "speedMs" | "lat" | "lng">;

/** Points of a trajectory: n = 12 down to 0. */
export const TRAIL_POINTS = 13;

/**
 * The short line behind a flying drone, oldest point first, ending at the drone: 12 steps
 * of five seconds at its ground speed (8 m/s when unknown) against its heading, with a
 * gentle sideways wiggle. None for an offline drone or one at 5 m or lower.
 */
export function trajectory(d: Flying): LngLat[] | null {
  if (d.status === "offline" || (d.altitudeM ?? 0) <= 5) return null;
  const h = ((d.headingDeg ?? 0) * Math.PI) / 180;
  const step = ((d.speedMs ?? 8) * 5) / METRES_PER_DEGREE;
  const sin = Math.sin(h);
  const cos = Math.cos(h);
  const out: LngLat[] = [];
  for (let n = TRAIL_POINTS - 1; n >= 0; n--) {
    const wiggle = Math.sin(n / 3) * step * 0.6;
    const back = step * n;
    out.push([d.lng - sin * back + cos * wiggle, d.lat - cos * back - sin * wiggle]);
  }
  return out;
}

/** Layout width at or below which the page puts its navigation at the bottom. */
export const NARROW_LAYOUT = 720;
export const WINDOW_BAR = 34;
/** The least height the map page's map is given, however small the window. */
export const MIN_PAGE_MAP = 280;

/** The map page's map fills the window below the page head: less 196 px (272 px when narrow) and the window bar. */
export function mapPageHeight(width: number, height: number, windowBar: boolean): number {
  const taken = (width <= NARROW_LAYOUT ? 272 : 196) + (windowBar ? WINDOW_BAR : 0);
  return Math.max(MIN_PAGE_MAP, height - taken);
}
