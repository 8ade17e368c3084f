// The fleet the pages show. In sample mode it holds the built-in sample fleet.

import { createStore, useStore, type Store } from "../lib/store";
import { isSampleMode } from "../lib/bridge";
import { sampleFleet } from "../model/sample";
import type { DroneRecord } from "../model/types";
import { droneNames } from "../workspace/names";

export type FleetState = "sweeping" | "mock" | "live";

export interface FleetSnapshot {
  drones: DroneRecord[];
  state: FleetState;
  /** The address ranges the last sweep searched; null before the first answer. */
  subnets: string[] | null;
  scanning: boolean;
}

function initial(): FleetSnapshot {
  if (!isSampleMode()) return { drones: [], state: "sweeping", subnets: null, scanning: false };
  const { drones, names } = sampleFleet();
  droneNames.store.set(names);
  return { drones, state: "mock", subnets: ["192.168.10.0/24", "192.168.20.0/24"], scanning: false };
}

export const fleet: Store<FleetSnapshot> = createStore<FleetSnapshot>(initial());
export const useFleet = () => useStore(fleet);
