import { isSampleMode } from "./bridge";
import {
  SAMPLE_BUILDS,
  SAMPLE_CONFIGS,
  SAMPLE_MEMBERS,
  SAMPLE_WORKSPACES,
  sampleActivity,
  sampleDrones,
  type ActivityRecord,
  type Build,
  type Member,
  type SampleDrone,
  type SavedConfig,
  type Workspace,
} from "./sample";

// The data the pages read, as one interface. In sample mode (no bridge) every source
// answers from the built-in sample data; otherwise the fleet store and the workspace
// client provide their own implementation.

export interface DataSources {
  drones(): Promise<SampleDrone[]>;
  activity(): Promise<ActivityRecord[]>;
  configurations(): Promise<SavedConfig[]>;
  builds(): Promise<Build[]>;
  workspaces(): Promise<Workspace[]>;
  members(workspace: string): Promise<Member[]>;
}

/** Copies, so a page that edits what it got cannot change the sample set. */
const copy = <T>(v: T): Promise<T> => Promise.resolve(structuredClone(v));

export const sampleSources: DataSources = {
  drones: () => copy(sampleDrones()),
  activity: () => copy(sampleActivity()),
  configurations: () => copy(SAMPLE_CONFIGS),
  builds: () => copy(SAMPLE_BUILDS),
  workspaces: () => copy(SAMPLE_WORKSPACES),
  members: (code) => copy(SAMPLE_WORKSPACES.some((w) => w.code === code && !w.personal) ? SAMPLE_MEMBERS : SAMPLE_MEMBERS.slice(0, 1)),
};

/** What an operation reports in sample mode. */
export const SAMPLE_OPERATION_FAILURE = "no Dazo Voza";

/** In sample mode a module page opens in a new browser tab. */
export function openModulePageInSample(address: string, port: number, win: Window = window) {
  win.open("http://" + address + ":" + port, "_blank", "noopener");
}

export const usesSampleData = () => isSampleMode();
