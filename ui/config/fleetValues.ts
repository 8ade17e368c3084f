// What the fleet's drones tell the configuration pages: each drone's read values, the keys the
// fleet's drones have, and which drones carry a saved configuration now.

import { useMemo } from "react";
import type { DroneRecord } from "../model/types";
import { usePageState, withPageState } from "../fleet/pageState";
import { useKnownFleet } from "../fleet/store";
import { isEditorKey } from "../model/settings";
import { configs } from "./store";
import { filterSettings, type Settings } from "./values";

/** A drone's current values (held-back keys left out) once its settings have been read, else null. */
export function readValues(d: Pick<DroneRecord, "configRead" | "configValues">): Settings | null {
  if (d.configRead !== "ok" || !d.configValues || !Object.keys(d.configValues).length) return null;
  return filterSettings(d.configValues);
}

/** Keys a settings file may carry: those the editor shows and those any drone of the fleet reported. */
export function knownKeys(drones: readonly Pick<DroneRecord, "configValues" | "configFields">[]): (key: string) => boolean {
  const seen = new Set<string>();
  for (const d of drones) {
    for (const k of Object.keys(d.configValues ?? {})) seen.add(k);
    for (const k of Object.keys(d.configFields ?? {})) seen.add(k);
  }
  return (key) => isEditorKey(key) || seen.has(key);
}

/** Record ids of the drones whose current values equal the saved configuration. */
export function usedBy(id: string, drones: readonly DroneRecord[]): string[] {
  const want = configs.current(id);
  return drones.filter((d) => {
    const v = readValues(d);
    return v !== null && configs.equalTo(v)?.id === want;
  }).map((d) => d.id);
}

/** The fleet's records with this page's local changes and pinned routes. */
export function usePageDrones(): DroneRecord[] {
  const { drones } = useKnownFleet();
  const page = usePageState();
  return useMemo(() => drones.map((d) => withPageState(d, page)), [drones, page]);
}
