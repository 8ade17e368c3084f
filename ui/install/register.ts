// The install flow draws the "build" flows of every view.
import { registerFlowView } from "../fleet/flows";
import { InstallFlow } from "./InstallFlow";

registerFlowView("build", InstallFlow);
