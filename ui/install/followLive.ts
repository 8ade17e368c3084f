// The page's followers of the fleet store, wired to the workspace, the names and the install job.

import { claims, claimsApply, installJob, jobDrone } from "./instance";
import { droneNames, shownName } from "../workspace/names";
import { workspace } from "../workspace/state";
import { followFleet } from "../fleet/follow";
import { pageState } from "../fleet/pageState";
import { fleet } from "../fleet/store";

let users = 0;
let stop: (() => void) | null = null;

/** Follows the fleet while at least one caller holds it; answers the function that lets go. */
export function holdFleetFollowers(): () => void {
  if (users++ === 0) {
    stop = followFleet({
      fleet,
      page: pageState,
      names: droneNames.store,
      active: () => workspace.store.get().active,
      watchActive: (fn) => workspace.store.subscribe(fn),
      askNames: (keys) => void droneNames.ask(keys),
      syncInstalled: (keys) => void workspace.syncInstalled(keys),
      watchInstalls: (drones) => installJob.watch(drones),
      refreshClaims: (keys) => {
        if (claimsApply()) void claims.refresh(keys);
      },
      jobDrone,
      shownName,
    });
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    if (--users === 0) {
      stop?.();
      stop = null;
    }
  };
}
