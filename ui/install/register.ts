// The install flow draws the "build" flows of every view; the install job's marks and
// progress fill the overview's rows.
import { registerFlowView } from "../fleet/flows";
import { fillOverviewSlots } from "../fleet/slots";
import { lazyPart } from "../lib/lazy";
import { ClaimedMark } from "./Claim";
import { useInstallWatch } from "./instance";
import { InstallCell } from "./Progress";

registerFlowView("build", lazyPart(() => import("./InstallFlow").then((m) => m.InstallFlow)));
fillOverviewSlots({ ClaimedMark, InstallCell, useInstallWatch });
