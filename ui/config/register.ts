// The configuration flow's view: sharing a drone's settings or writing a saved configuration.
import { registerFlowView } from "../fleet/flows";
import { lazyPart } from "../lib/lazy";

registerFlowView("config", lazyPart(() => import("./ShareFlow").then((m) => m.ShareFlow)));
