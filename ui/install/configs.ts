// The active workspace's saved configurations as the install flow offers them, read from the
// workspace service once per workspace (sample configurations in sample mode).

import { useEffect, useSyncExternalStore } from "react";
import { isSampleMode } from "../lib/bridge";
import { createStore } from "../lib/store";
import { SAMPLE_CONFIGS } from "../model/sample";
import type { ConfigsAnswer, SavedConfig } from "../model/service";
import { get } from "../workspace/client";

interface Loaded {
  workspace: string | null;
  configs: SavedConfig[];
}

const store = createStore<Loaded>({ workspace: null, configs: [] });
let loading: string | null = null;

/** Reads the workspace's configurations unless they are already read for it; failures keep the list. */
export async function loadConfigs(workspace: string | null, force = false): Promise<void> {
  if (isSampleMode()) {
    store.set({ workspace, configs: SAMPLE_CONFIGS });
    return;
  }
  if (!workspace) {
    store.set({ workspace: null, configs: [] });
    return;
  }
  if ((!force && store.get().workspace === workspace) || loading === workspace) return;
  loading = workspace;
  try {
    const a = await get<ConfigsAnswer>("configs/", { workspace });
    store.set({ workspace, configs: a.configs ?? [] });
  } catch {
    // The list stays as it was.
  } finally {
    if (loading === workspace) loading = null;
  }
}

/** The saved configurations of the active workspace, read when first asked for. */
export function useSavedConfigs(workspace: string | null): SavedConfig[] {
  useEffect(() => {
    void loadConfigs(workspace);
  }, [workspace]);
  const s = useSyncExternalStore(store.subscribe, store.get, store.get);
  return s.workspace === workspace || isSampleMode() ? s.configs : [];
}
