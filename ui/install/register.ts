// The install flow draws the "build" flows of every view; the install job's marks and
// progress fill the overview's rows.
import { registerFlowView } from "../fleet/flows";
import { fillOverviewSlots } from "../fleet/slots";
import { ClaimedMark } from "./Claim";
import { InstallFlow } from "./InstallFlow";
import { useInstallWatch } from "./instance";
import { InstallCell } from "./Progress";

registerFlowView("build", InstallFlow);
fillOverviewSlots({ ClaimedMark, InstallCell, useInstallWatch });
