// The operation dialog draws the "operation" flows of every view.
import { registerFlowView } from "../fleet/flows";
import { OperationDialog } from "./OperationDialog";
import { startSettling } from "./patches";

registerFlowView("operation", OperationDialog);
startSettling();
