// Work that follows the fleet store while the overview is open: the workspace is asked for the
// drones' names and installed builds when the set of drones changes, and the install job and
// the claims follow every drone of the fleet. It reads the store, never what a view lists, so a
// search or a filter does not change which drones the install job watches.

import type { DroneRecord } from "../model/types";
import type { Store } from "../lib/store";
import type { PageState } from "./pageState";
import { withPageState } from "./pageState";
import { sameValue } from "./records";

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
  let claimsAsked: string | null = null;
  // What was last looked at, so that a poll that changed a few records costs no more than
  // walking the list: the ids in order, each record's job entry, and the jobs last watched.
  let uuidsSeen: string[] = [];
  let activeSeen: string | null = null;
  let jobsSeen: J[] | null = null;
  const jobs = new WeakMap<DroneRecord, { name: string; job: J }>();

  const update = () => {
    const active = deps.active();
    const drones = deps.fleet.snapshot().drones;
    if (active !== activeSeen || drones.length !== uuidsSeen.length || drones.some((d, i) => d.uuid !== uuidsSeen[i])) {
      activeSeen = active;
      uuidsSeen = drones.map((d) => d.uuid);
      const keys = [...new Set(drones.map((d) => d.uuid.toLowerCase()))].sort();
      const keysNow = `${active}|${keys.join(",")}`;
      if (keysNow !== keysAsked) {
        keysAsked = keysNow;
        deps.askNames(keys);
        deps.syncInstalled(keys);
      }
    }

    const page = deps.page.get();
    const hidden = new Set(page.hidden);
    const names = deps.names.get();
    const watched: J[] = [];
    for (const d of drones) {
      if (hidden.has(d.id)) continue;
      const r = withPageState(d, page);
      const name = deps.shownName(names, d);
      let entry = jobs.get(r);
      if (!entry || entry.name !== name) {
        jobs.set(r, (entry = { name, job: deps.jobDrone(r, name) }));
      }
      watched.push(entry.job);
    }
    const seen = jobsSeen;
    const jobChanged = !seen || watched.length !== seen.length || watched.some((j, i) => !sameValue(j, seen[i]));
    if (jobChanged) {
      jobsSeen = watched;
      deps.watchInstalls(watched);
    }
    if (!jobChanged && claimsAsked !== null && claimsAsked.startsWith(`${active}|`)) return;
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
