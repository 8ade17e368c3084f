// The page's local changes after an operation show what a drone has accepted before the store
// reads it back. A changed value gives way to the store once the store's record carries the
// same value, or at the latest HOLD_MS after the change was made: by then the sweep and the
// poll have read the drone, and what it reports (a drone powered on again soon after a
// shutdown, say) shows as it is.

import type { DroneRecord } from "../model/types";
import { fleet } from "../fleet/store";
import { pageState, patchDrone, type PageState } from "../fleet/pageState";

type Patch = Partial<DroneRecord>;

/** Three sweeps: long enough for the store to have read a drone again. */
export const HOLD_MS = 30_000;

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

/**
 * Every record's local change without what the store already shows, and without the changes
 * made HOLD_MS or longer ago (`made`: when each record's change was laid; a change without a
 * time only gives way to the store). The same object when nothing changed.
 */
export function settle(patches: PageState["patches"], drones: readonly DroneRecord[], made: ReadonlyMap<string, number>, now: number): PageState["patches"] {
  let out: PageState["patches"] | null = null;
  for (const [id, patch] of Object.entries(patches)) {
    const at = made.get(id);
    const expired = at !== undefined && now - at >= HOLD_MS;
    const d = drones.find((x) => x.id === id);
    if (!d && !expired) continue;
    const left = expired || !d ? null : unsettled(patch, d);
    if (left && Object.keys(left).length === Object.keys(patch).length) continue;
    out ??= { ...patches };
    if (left) out[id] = left;
    else delete out[id];
  }
  return out ?? patches;
}

const made = new Map<string, number>();

/** Lays a local change over a drone's record and notes when. */
export function localChange(id: string, changes: Patch, now = Date.now()) {
  made.set(id, now);
  patchDrone(id, changes);
}

let started = false;

/** Follows the fleet store (it tells at least every sweep) and the page state, dropping what has settled. */
export function startSettling(now: () => number = Date.now) {
  if (started) return;
  started = true;
  const run = () => {
    const s = pageState.get();
    const next = settle(s.patches, fleet.snapshot().drones, made, now());
    for (const id of made.keys()) if (!(id in next)) made.delete(id);
    if (next !== s.patches) pageState.set({ ...s, patches: next });
  };
  fleet.watch(run);
  pageState.subscribe(run);
}
