// The configuration flow's view: sharing a drone's settings or writing a saved configuration.
import { registerFlowView } from "../fleet/flows";
import { ShareFlow } from "./ShareFlow";

registerFlowView("config", ShareFlow);
