// The overview's "Fleet map" panel.
import { fillOverviewSlots } from "../fleet/slots";
import { FleetMapSlot } from "./FleetMapSlot";

fillOverviewSlots({ MapPanel: FleetMapSlot });
