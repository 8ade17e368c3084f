// Ground speed from the positions the status poll reports: no read of a drone gives its speed,
// so it is the distance flown between successive fixes over the time between their answers.
// Pure functions; the fleet store keeps one track per drone.

/** One reported position and when its answer arrived (ms). */
export interface Fix {
  lat: number;
  lng: number;
  at: number;
  predicted: boolean;
}

/** The fixes a speed is measured over, oldest first. */
export type Track = readonly Fix[];

/** Fixes older than this (from the newest) leave the track. */
export const TRACK_SPAN_MS = 12_000;
/** A gap this long between answers starts a new track: the drone was silent or restarting. */
export const TRACK_GAP_MS = 15_000;
/** A fix this close after the last one is left out. */
export const MIN_LEG_MS = 500;
/** Answers closer than this are too close for their arrival times to measure anything. */
export const MIN_SPAN_MS = 1_500;

const EARTH_M = 6_371_008.8;
const rad = (d: number) => (d * Math.PI) / 180;

/** Great-circle distance in metres. */
export function distanceM(a: Pick<Fix, "lat" | "lng">, b: Pick<Fix, "lat" | "lng">): number {
  const dLat = rad(b.lat - a.lat);
  const dLng = rad(b.lng - a.lng);
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(rad(a.lat)) * Math.cos(rad(b.lat)) * Math.sin(dLng / 2) ** 2;
  return 2 * EARTH_M * Math.asin(Math.min(1, Math.sqrt(h)));
}

/**
 * The track with a new fix: a fix after a long gap, or of another kind (a prediction after a
 * satellite fix, or the reverse), starts over; fixes older than the span leave.
 */
export function addFix(track: Track, fix: Fix): Fix[] {
  const last = track[track.length - 1];
  if (!last || fix.at - last.at > TRACK_GAP_MS || fix.at < last.at || fix.predicted !== last.predicted) return [fix];
  // Two answers at nearly one moment (a forced poll beside the timed one) measure nothing.
  if (fix.at - last.at < MIN_LEG_MS) return [...track];
  return [...track.filter((f) => fix.at - f.at <= TRACK_SPAN_MS), fix];
}

/**
 * Metres per second along the track (the sum of its legs over the time it spans); null until
 * the track spans long enough to tell.
 */
export function groundSpeed(track: Track): number | null {
  if (track.length < 2) return null;
  const span = track[track.length - 1].at - track[0].at;
  if (span < MIN_SPAN_MS) return null;
  let metres = 0;
  for (let i = 1; i < track.length; i++) metres += distanceM(track[i - 1], track[i]);
  return metres / (span / 1000);
}
