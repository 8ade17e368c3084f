// The operation dialog draws the "operation" flows of every view.
import { registerFlowView } from "../fleet/flows";
import { lazyPart } from "../lib/lazy";
import { startSettling } from "./patches";

registerFlowView("operation", lazyPart(() => import("./OperationDialog").then((m) => m.OperationDialog)));
startSettling();
