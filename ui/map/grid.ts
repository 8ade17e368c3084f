// The coordinate grid of the built-in base map: a spacing that suits the view, the lines
// around it, and their labels.

export interface GridLine {
  type: "Feature";
  properties: { major: boolean };
  geometry: { type: "LineString"; coordinates: [number, number][] };
}
export interface GridLines {
  type: "FeatureCollection";
  features: GridLine[];
}

export interface Bounds {
  west: number;
  south: number;
  east: number;
  north: number;
}

/** Grid spacings in degrees, widest first. */
export const GRID_STEPS = [45, 30, 15, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001];
/** At most this many grid lines cross the view in its wider direction. */
export const GRID_MAX_LINES = 8;
/** Every fifth line is drawn stronger. */
const MAJOR_EVERY = 5;

/** The finest spacing that keeps the view to GRID_MAX_LINES lines across. */
export function gridStep(b: Bounds): number {
  const span = Math.max(b.east - b.west, b.north - b.south);
  for (let i = GRID_STEPS.length - 1; i >= 0; i--) if (span / GRID_STEPS[i] <= GRID_MAX_LINES) return GRID_STEPS[i];
  return GRID_STEPS[0];
}

/** Whole multiples of step from min to max, computed without drift. */
export function gridValues(min: number, max: number, step: number, limit?: [number, number]): number[] {
  const lo = Math.ceil(min / step - 1e-9);
  const hi = Math.floor(max / step + 1e-9);
  const out: number[] = [];
  for (let k = lo; k <= hi && out.length < 1000; k++) {
    const v = Number((k * step).toFixed(6));
    if (limit && (v < limit[0] || v > limit[1])) continue;
    out.push(v);
  }
  return out;
}

const decimals = (step: number) => Math.max(0, Math.ceil(-Math.log10(step) - 1e-9));

/** "30.5°E", "50.45°N", "0°": as many decimals as the spacing needs. */
export function gridLabel(value: number, step: number, axis: "lng" | "lat"): string {
  const text = Math.abs(value).toFixed(decimals(step));
  if (Number(text) === 0) return "0°";
  const hemisphere = axis === "lng" ? (value > 0 ? "E" : "W") : value > 0 ? "N" : "S";
  return `${text}°${hemisphere}`;
}

const LAT_LIMIT = 85;

/**
 * Grid lines for the view and one view's width and height around it, so that panning by
 * less than a view shows no gap before the lines are laid again.
 */
export function gridLines(b: Bounds, step = gridStep(b)): GridLines {
  const w = b.east - b.west;
  const h = b.north - b.south;
  const west = b.west - w;
  const east = b.east + w;
  const south = Math.max(-LAT_LIMIT, b.south - h);
  const north = Math.min(LAT_LIMIT, b.north + h);
  const major = (v: number) => Math.abs(Math.round(v / step)) % MAJOR_EVERY === 0;
  const features: GridLine[] = [];
  for (const lng of gridValues(west, east, step))
    features.push({ type: "Feature", properties: { major: major(lng) }, geometry: { type: "LineString", coordinates: [[lng, south], [lng, north]] } });
  for (const lat of gridValues(south, north, step, [-LAT_LIMIT, LAT_LIMIT]))
    features.push({ type: "Feature", properties: { major: major(lat) }, geometry: { type: "LineString", coordinates: [[west, lat], [east, lat]] } });
  return { type: "FeatureCollection", features };
}
