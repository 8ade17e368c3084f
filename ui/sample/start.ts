// Sample mode starts here: the page in a plain browser, with nothing behind it, runs on the
// sample backend and the sample workspace service, signed in as the sample account.

import { resetBridge } from "../lib/bridge";
import { pinSession, type Session } from "../workspace/session";
import { setTransport } from "../workspace/client";
import { fleet } from "../fleet/store";
import { sampleFleet } from "../model/sample";
import { sampleBridge } from "./invoke";
import { sampleTransport } from "./service";

export const SAMPLE_SESSION: Session = {
  email: "olena.kovalenko@norvale.example",
  org: "Personal Workspace",
  role: "Owner",
  expiresAt: null,
};

/** Puts the sample backend, service and session in place; runs before anything asks them. */
export function runOnSamples(win: Window = window) {
  resetBridge(sampleBridge(win));
  setTransport(sampleTransport());
  pinSession(SAMPLE_SESSION);
  const { drones, names } = sampleFleet();
  fleet.showGiven(drones, names, ["192.168.10.0/24", "192.168.20.0/24"]);
}
