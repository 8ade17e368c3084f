// Work that follows the fleet store while the overview is open: the workspace is asked for the
// drones' names and installed builds when the set of drones changes, and the install job and
// the claims follow every drone of the fleet. It reads the store, never what a view lists, so a
// search or a filter does not change which drones the install job watches.

import type { DroneRecord } from "../model/types";
import type { Store } from "../lib/store";
import type { PageState } from "./pageState";
import { withPageState } from "./pageState";

/** `J` is the install job's record of a drone. */
export interface FollowDeps<J extends { uuid: string }> {
  fleet: { snapshot(): { drones: DroneRecord[] }; watch(fn: () => void): () => void };
  page: Pick<Store<PageState>, "get" | "subscribe">;
  names: Pick<Store<Record<string, string>>, "get" | "subscribe">;
  /** The active workspace, and a way to hear of its changes. */
  active(): string | null;
  watchActive(fn: () => void): () => void;
  askNames(keys: string[]): void;
  syncInstalled(keys: string[]): void;
  /** The drones whose install progress is asked, with the names it reports them by. */
  watchInstalls(drones: J[]): void;
  refreshClaims(keys: string[]): void;
  jobDrone(d: DroneRecord, name: string): J;
  shownName(names: Record<string, string>, d: DroneRecord): string;
}

/** Starts following; answers the function that stops it (the install job then watches none). */
export function followFleet<J extends { uuid: string }>(deps: FollowDeps<J>): () => void {
  let keysAsked: string | null = null;
  let jobAsked: string | null = null;
  let claimsAsked: string | null = null;

  const update = () => {
    const active = deps.active();
    const drones = deps.fleet.snapshot().drones;
    const keys = [...new Set(drones.map((d) => d.uuid.toLowerCase()))].sort();
    const keysNow = `${active}|${keys.join(",")}`;
    if (keysNow !== keysAsked) {
      keysAsked = keysNow;
      deps.askNames(keys);
      deps.syncInstalled(keys);
    }

    const page = deps.page.get();
    const hidden = new Set(page.hidden);
    const names = deps.names.get();
    const watched = drones.filter((d) => !hidden.has(d.id)).map((d) => deps.jobDrone(withPageState(d, page), deps.shownName(names, d)));
    const jobNow = JSON.stringify(watched);
    if (jobNow !== jobAsked) {
      jobAsked = jobNow;
      deps.watchInstalls(watched);
    }
    const claimKeys = watched.map((d) => d.uuid.toLowerCase()).sort();
    const claimsNow = `${active}|${claimKeys.join(",")}`;
    if (claimsNow !== claimsAsked) {
      claimsAsked = claimsNow;
      deps.refreshClaims(claimKeys);
    }
  };

  const stops = [deps.fleet.watch(update), deps.page.subscribe(update), deps.names.subscribe(update), deps.watchActive(update)];
  update();
  return () => {
    for (const stop of stops) stop();
    deps.watchInstalls([]);
  };
}
