// What the map card shows that is worth a rule of its own.

import type { DroneRecord } from "../model/types";

/** The battery meter: green above 60 %, else amber; no value counts as 0. */
export const meterTone = (battery: number | null): "green" | "amber" => ((battery ?? 0) > 60 ? "green" : "amber");

/**
 * The card's position: the predicted one, labelled by its source (the navigation module
 * when the drone runs it, else the GPS prediction), or the reported one.
 */
export function cardPosition(d: Pick<DroneRecord, "lat" | "lng" | "noGps" | "pred" | "modules">): { source: "wendra" | "prediction" | null; text: string } {
  const at = (p: { lat: number; lng: number }) => `${p.lat.toFixed(4)}, ${p.lng.toFixed(4)}`;
  if (d.noGps && d.pred) return { source: d.modules.includes("wendra") ? "wendra" : "prediction", text: at(d.pred) };
  return { source: null, text: at(d) };
}
