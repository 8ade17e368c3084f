// The page's one install job, wired to the backend, the workspace service and the page's timers.

import { useSyncExternalStore } from "react";
import { invoke } from "../lib/bridge";
import type { DroneRecord } from "../model/types";
import { commandAddress } from "../fleet/records";
import { t } from "../i18n";
import { useStore } from "../lib/store";
import { errorText, get, post, serviceHoldsClaims } from "../workspace/client";
import { workspace } from "../workspace/state";
import { ClaimsModel, type ClaimsState } from "./claims";
import { InstallJob, type JobDrone, type JobRow } from "./job";
import { failureRecord } from "./progress";

export const installJob = new InstallJob({
  invoke,
  now: () => Date.now(),
  every: (ms, fn) => {
    const h = window.setInterval(fn, ms);
    return () => window.clearInterval(h);
  },
  assign: async (hkey, build) => {
    const ws = workspace.state.active;
    if (!ws) throw new Error("noWorkspaceYet");
    await post("builds/assign/", { workspace: ws, hkey, build, by: workspace.email() });
  },
  reload: () => void workspace.load(),
  failed: (row) => void workspace.record(failureRecord(row, t, (note) => errorText(t, note))),
});

export const claims = new ClaimsModel({
  get,
  post,
  provision: (args) => invoke("provision_drone", args),
  workspace: () => ({ code: workspace.state.active, email: workspace.email() }),
});

/** The active workspace's claims; they apply where the service keeps them (not in sample mode). */
export const useClaims = (): ClaimsState => useStore(claims.store);
export const claimsApply = serviceHoldsClaims;

/** A drone as the job takes it: its store route's address when that route is reachable. */
export const jobDrone = (d: DroneRecord, name: string): JobDrone => ({ id: d.id, uuid: d.uuid, name, address: commandAddress(d) });

/** The job's row of one drone while it is being installed. */
export function useInstallRow(id: string): JobRow | undefined {
  const get = () => installJob.rowOf(id);
  return useSyncExternalStore(installJob.subscribe, get, get);
}

export function useJob() {
  return useSyncExternalStore(installJob.subscribe, installJob.snapshot, installJob.snapshot);
}
