// Parts of the overview that features built on the fleet draw: the claimed mark beside a
// drone's name, the install progress in a row's Modules cell, the hook that keeps the install
// job told which drones are listed, and the map panel. Each is filled once at start, before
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
  useInstallWatch: (listed: readonly DroneRecord[], nameOf: (d: DroneRecord) => string) => void;
  MapPanel: ComponentType<MapPanelProps>;
}

const slots: OverviewSlots = {
  ClaimedMark: () => null,
  InstallCell: ({ children }) => <>{children}</>,
  useInstallWatch: () => undefined,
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

/** Filled before the first render and never changed after, so the hooks it calls stay the same. */
export function useInstallWatch(listed: readonly DroneRecord[], nameOf: (d: DroneRecord) => string) {
  slots.useInstallWatch(listed, nameOf);
}
