import type { DroneRecord } from "../model/types";
import { shownName } from "../workspace/names";

/** Drones whose shown name, short id or group contains the query (any case); at most 8. */
export function searchDrones(drones: DroneRecord[], names: Record<string, string>, query: string, limit = 8): DroneRecord[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  return drones.filter((d) => [shownName(names, d), d.id, d.group].some((f) => f.toLowerCase().includes(q))).slice(0, limit);
}
