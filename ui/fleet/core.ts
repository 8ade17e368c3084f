// What the fleet store's parts share: the snapshot's shape, the rhythms, what the store is
// handed, and the store's own core that the poll scheduler, the sweep and the workspace
// binding change the records through.

import type { Invoke } from "../lib/bridge";
import type { PublicDrone } from "../model/service";
import type { DroneRecord } from "../model/types";
import type { Changes } from "./records";
import { POLL_MS } from "./age";

export type FleetState = "sweeping" | "mock" | "live";

export interface FleetSnapshot {
  drones: DroneRecord[];
  state: FleetState;
  /** The address ranges the last sweep searched; null before the first answer. */
  subnets: string[] | null;
  scanning: boolean;
}

export const SWEEP_MS = 10_000;
export { POLL_MS };
export const POLL_LANES = 32;
export const MODULES_MS = 4_000;
export const SD_MS = 3_000;
export const SETTINGS_MS = 5_000;
export const PUBLIC_MS = 10_000;
export const SYNC_MS = 30_000;
export const VERIFIED_MS = 45_000;
export const FORGET_MIN = 180;
export const INVALID_HOST = "enter a valid hostname or IP address";

/** The active workspace's public drone addresses, as the store needs them. */
export interface FleetWorkspace {
  active(): string | null;
  /** Calls back when the active workspace changes; answers the function that stops it. */
  watch(fn: () => void): () => void;
  list(ws: string): Promise<PublicDrone[]>;
  add(ws: string, address: string, key: string | null): Promise<PublicDrone>;
  remove(ws: string, address: string): Promise<void>;
}

export interface FleetDeps {
  invoke: Invoke;
  now: () => number;
  /** Runs fn every ms until the answered function is called. */
  every: (ms: number, fn: () => void) => () => void;
  workspace: FleetWorkspace;
}

/** The store as its parts see it: the records, and the one way each change reaches the views. */
export interface FleetCore {
  readonly deps: FleetDeps;
  /** The fleet was given whole (`FleetStore.showGiven`): it is not swept or polled. */
  given(): boolean;
  drones(): DroneRecord[];
  record(uuid: string): DroneRecord | undefined;
  /** Changes the snapshot and tells the subscribers. */
  set(p: Partial<FleetSnapshot>): void;
  /** Replaces the records without telling anyone; the next `set` carries the change. */
  place(drones: DroneRecord[]): void;
  /** A record with its changes and everything the store keeps about it applied. */
  rebuild(d: DroneRecord, changes?: Changes, old?: DroneRecord): DroneRecord;
  /** Drops everything kept about a record. */
  forget(uuid: string): void;
}

/** A backend answer, or null when the call failed. */
export const soft = <A>(p: Promise<A>): Promise<A | null> => p.then(
  (v) => v,
  () => null,
);
