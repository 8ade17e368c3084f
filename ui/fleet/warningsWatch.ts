// The page's fleet-warning watcher: the live fleet store, the drones' names, the current
// language and the workspace's activity.

import { t } from "../i18n";
import { droneNames, shownName } from "../workspace/names";
import { workspace } from "../workspace/state";
import { fleet } from "./store";
import { watchWarnings } from "./warnings";

/** Runs while the signed-in frame is shown; answers the function that stops it. */
export const startFleetWarnings = (): (() => void) =>
  watchWarnings({
    snapshot: () => fleet.snapshot(),
    watch: (fn) => fleet.watch(fn),
    record: (draft) => void workspace.record(draft),
    ready: () => workspace.store.get().active !== null,
    nameOf: (d) => shownName(droneNames.store.get(), d),
    t: (key, vars) => t(key, vars),
  });
