// Parts of the overview that features built on the fleet draw: the claimed mark beside a
// drone's name, the install progress in a row's Modules cell, the followers that keep the
// workspace and the install job told of the fleet's drones while the overview is open, and the
// map panel. Each is filled once at start, before
// the first render, like the flow views; an empty one draws nothing (the cell its own value).

import type { ComponentType, ReactNode } from "react";
import type { DroneRecord } from "../model/types";

export interface MapPanelProps {
  /** The drones the map shows: the online ones. */
  drones: DroneRecord[];
  /** Opens a drone's drawer (the map card's "Manage"). */
  onManage: (id: string) => void;
}

export interface OverviewSlots {
  ClaimedMark: ComponentType<{ uuid: string }>;
  InstallCell: ComponentType<{ id: string; children: ReactNode }>;
  /** Starts following the fleet; answers the function that lets go. */
  holdFollowers: () => () => void;
  MapPanel: ComponentType<MapPanelProps>;
}

const slots: OverviewSlots = {
  ClaimedMark: () => null,
  InstallCell: ({ children }) => <>{children}</>,
  holdFollowers: () => () => undefined,
  MapPanel: () => null,
};

/** Fills some of the overview's slots. */
export function fillOverviewSlots(parts: Partial<OverviewSlots>) {
  Object.assign(slots, parts);
}

export function ClaimedMark(props: { uuid: string }) {
  const Part = slots.ClaimedMark;
  return <Part {...props} />;
}

export function InstallCell(props: { id: string; children: ReactNode }) {
  const Part = slots.InstallCell;
  return <Part {...props} />;
}

export function MapPanel(props: MapPanelProps) {
  const Part = slots.MapPanel;
  return <Part {...props} />;
}

/** Follows the fleet while the caller holds it; answers the function that lets go. */
export function holdFleetFollowers(): () => void {
  return slots.holdFollowers();
}
