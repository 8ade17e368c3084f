// The install flow draws the "build" flows of every view; the install job's marks and
// progress fill the overview's rows, and its followers keep the job told of the fleet's drones.
import { registerFlowView } from "../fleet/flows";
import { fillOverviewSlots } from "../fleet/slots";
import { lazyPart } from "../lib/lazy";
import { ClaimedMark } from "./Claim";
import { holdFleetFollowers } from "./followLive";
import { InstallCell } from "./Progress";

registerFlowView("build", lazyPart(() => import("./InstallFlow").then((m) => m.InstallFlow)));
fillOverviewSlots({ ClaimedMark, InstallCell, holdFollowers: holdFleetFollowers });
