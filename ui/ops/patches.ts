// The page's local changes after an operation show what the drone has accepted before the
// store reads it back. Once the store's record carries a changed value itself, that part of
// the change has done its work and is dropped, so that what the drone reports later (a drone
// powered on again after a shutdown) shows as it is.

import type { DroneRecord } from "../model/types";
import { fleet } from "../fleet/store";
import { pageState, type PageState } from "../fleet/pageState";

type Patch = Partial<DroneRecord>;

/** The fields of a local change that the store's record does not show yet; null when none is left. */
export function unsettled(patch: Patch, record: DroneRecord): Patch | null {
  const left: Patch = {};
  let any = false;
  for (const [k, v] of Object.entries(patch) as [keyof DroneRecord, unknown][]) {
    if (Object.is(record[k], v)) continue;
    (left as Record<string, unknown>)[k] = v;
    any = true;
  }
  return any ? left : null;
}

/** Every record's local change without what the store already shows; the same object when nothing changed. */
export function settle(patches: PageState["patches"], drones: readonly DroneRecord[]): PageState["patches"] {
  let out: PageState["patches"] | null = null;
  for (const [id, patch] of Object.entries(patches)) {
    const d = drones.find((x) => x.id === id);
    if (!d) continue;
    const left = unsettled(patch, d);
    if (left && Object.keys(left).length === Object.keys(patch).length) continue;
    out ??= { ...patches };
    if (left) out[id] = left;
    else delete out[id];
  }
  return out ?? patches;
}

let started = false;

/** Follows the fleet store and the page state, dropping what has settled. */
export function startSettling() {
  if (started) return;
  started = true;
  const run = () => {
    const s = pageState.get();
    const next = settle(s.patches, fleet.snapshot().drones);
    if (next !== s.patches) pageState.set({ ...s, patches: next });
  };
  fleet.watch(run);
  pageState.subscribe(run);
}
