// The flow views the fleet pages bring themselves.
import { registerFlowView } from "./flows";
import { lazyPart } from "../lib/lazy";

registerFlowView("remove", lazyPart(() => import("./RemoveFlow").then((m) => m.RemoveFlow)));
registerFlowView("camera", lazyPart(() => import("./CameraView").then((m) => m.CameraView)));
