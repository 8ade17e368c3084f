// The flow views the fleet pages bring themselves.
import { registerFlowView } from "./flows";
import { CameraView } from "./CameraView";
import { RemoveFlow } from "./RemoveFlow";

registerFlowView("remove", RemoveFlow);
registerFlowView("camera", CameraView);
