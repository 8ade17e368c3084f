// The overview's "Fleet map" panel.
import { fillOverviewSlots } from "../fleet/slots";
import { lazyPart } from "../lib/lazy";

fillOverviewSlots({ MapPanel: lazyPart(() => import("./FleetMapSlot").then((m) => m.FleetMapSlot)) });
