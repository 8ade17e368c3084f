// The page's one install job, wired to the backend, the workspace service and the page's timers.

import { useEffect, useMemo, useSyncExternalStore } from "react";
import { invoke, isSampleMode } from "../lib/bridge";
import type { DroneRecord } from "../model/types";
import { commandAddress } from "../fleet/records";
import { t } from "../i18n";
import { useStore } from "../lib/store";
import { errorText, get, post } from "../workspace/client";
import { useWorkspace, workspace } from "../workspace/state";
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
  sample: isSampleMode,
  failed: (row) => void workspace.record(failureRecord(row, t, (note) => errorText(t, note))),
});

export const claims = new ClaimsModel({
  get: (path, query) => get(path, query),
  post: (path, body) => post(path, body),
  provision: (args) => invoke("provision_drone", args),
  workspace: () => ({ code: workspace.state.active, email: workspace.email() }),
});

/** The active workspace's claims; in sample mode there is no service to claim with. */
export const useClaims = (): ClaimsState => useStore(claims.store);
export const claimsApply = () => !isSampleMode();

/** A drone as the job takes it: its store route's address when that route is reachable. */
export const jobDrone = (d: DroneRecord, name: string): JobDrone => ({ id: d.id, uuid: d.uuid, name, address: commandAddress(d) });

/**
 * The overview keeps the job told which drones it lists, which also starts the progress poll;
 * once the overview is left, only the job's own drones are asked.
 */
export function useInstallWatch(listed: readonly DroneRecord[], nameOf: (d: DroneRecord) => string) {
  const drones = listed.map((d) => jobDrone(d, nameOf(d)));
  const sig = JSON.stringify(drones);
  const stable = useMemo(() => drones, [sig]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => installJob.watch(stable), [stable]);
  const active = useWorkspace().active;
  useEffect(() => {
    if (claimsApply()) void claims.refresh(stable.map((d) => d.uuid));
  }, [stable, active]);
  useEffect(() => () => installJob.watch([]), []);
}

/** The job's row of one drone while it is being installed. */
export function useInstallRow(id: string): JobRow | undefined {
  const get = () => installJob.rowOf(id);
  return useSyncExternalStore(installJob.subscribe, get, get);
}

export function useJob() {
  return useSyncExternalStore(installJob.subscribe, installJob.snapshot, installJob.snapshot);
}
