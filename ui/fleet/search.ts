import type { DroneRecord } from "../model/types";
import { shownName } from "../workspace/names";
import { moduleInfo } from "./flags";

/** Drones whose shown name, short id, group or one of its modules contains the query (any case); at most 8. */
export function searchDrones(drones: DroneRecord[], names: Record<string, string>, query: string, limit = 8): DroneRecord[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const fields = (d: DroneRecord) => [shownName(names, d), d.id, d.group, ...d.modules.map((m) => moduleInfo(m).name)];
  return drones.filter((d) => fields(d).some((f) => f.toLowerCase().includes(q))).slice(0, limit);
}

/** Builds whose name as given, cleaned label or module contains the query (any case). */
export function searchBuilds<B extends { raw: string; name: string; module: string }>(builds: readonly B[], query: string, limit = 8): B[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  return builds.filter((b) => [b.raw, b.name, moduleInfo(b.module).name].some((f) => f.toLowerCase().includes(q))).slice(0, limit);
}
