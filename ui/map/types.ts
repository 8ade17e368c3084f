import type { ReactNode } from "react";
import type { DroneRecord } from "../model/types";

/** What a map view is given; the map itself loads only when a view is shown. */
export interface MapViewProps {
  /** The drones to show; those with a known position get a marker. */
  drones: readonly DroneRecord[];
  /** Record id of the selected drone. */
  selectedId: string | null;
  onSelect(id: string): void;
  /** Height of the view: pixels or a CSS length. */
  height: number | string;
  /** The zoom buttons. */
  controls?: boolean;
  /** The trajectory and base-map buttons. */
  layers?: boolean;
  /** Laid over the map, e.g. the selected drone's card. */
  card?: ReactNode;
}
