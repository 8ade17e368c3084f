// Opening the configuration editor from anywhere: the share flow, the install flow, a page.
// One editor is open at a time; it is drawn over whatever dialog opened it.

import { createStore, useStore } from "../lib/store";
import { lazyPart } from "../lib/lazy";
import type { ConfigEntry } from "./store";

export interface EditorRequest {
  /** Id of the saved configuration to edit; none for a new one. */
  config?: string;
  /** Offer "Remove" while editing. */
  offerRemove?: boolean;
  /** Drone (record uuid) to start a new configuration from. */
  drone?: string;
  /** Called with the saved entry once it is in the list. */
  onSaved?: (entry: ConfigEntry) => void;
  /** Called with the entry that was removed. */
  onRemoved?: (entry: ConfigEntry) => void;
}

const ConfigEditor = lazyPart(() => import("./ConfigEditor").then((m) => m.ConfigEditor));

const open = createStore<{ seq: number; req: EditorRequest } | null>(null);
let seq = 0;

/** Opens the editor on a saved configuration, or on a new one. */
export function openConfigEditor(req: EditorRequest = {}) {
  open.set({ seq: ++seq, req });
}

export function closeConfigEditor() {
  open.set(null);
}

/** Draws the open editor; mounted once in the page frame. */
export function ConfigEditorHost() {
  const current = useStore(open);
  if (!current) return null;
  return <ConfigEditor key={current.seq} {...current.req} onClose={closeConfigEditor} />;
}
