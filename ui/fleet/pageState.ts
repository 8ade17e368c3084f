// The overview's page state: the selection, the routes pinned on this page, the drones hidden
// here, local changes per record id (an operation's result before the next poll shows it) and
// the drone whose drawer is open. It lasts while the page is open and is shared by every view.

import { useSyncExternalStore } from "react";
import { createStore } from "../lib/store";
import type { ConnectionKind, DroneRecord } from "../model/types";

export interface PageState {
  /** Record ids (short ids) of the selected drones. */
  selection: string[];
  /** Record id → the connection kind pinned for it on this page. */
  routes: Record<string, ConnectionKind>;
  /** Record ids hidden on this page. */
  hidden: string[];
  /** Record id → fields that override the store's record. */
  patches: Record<string, Partial<DroneRecord>>;
  /** Record id of the drone whose drawer is open. */
  drawer: string | null;
}

const EMPTY: PageState = { selection: [], routes: {}, hidden: [], patches: {}, drawer: null };

export const pageState = createStore<PageState>(EMPTY);

const patch = (p: Partial<PageState>) => pageState.set((s) => ({ ...s, ...p }));

export function setSelection(ids: string[]) {
  patch({ selection: [...new Set(ids)] });
}

export function toggleSelected(id: string) {
  const s = pageState.get().selection;
  setSelection(s.includes(id) ? s.filter((x) => x !== id) : [...s, id]);
}

export function clearSelection() {
  patch({ selection: [] });
}

export function setRoute(id: string, kind: ConnectionKind) {
  patch({ routes: { ...pageState.get().routes, [id]: kind } });
}

export function hideDrones(ids: string[]) {
  patch({ hidden: [...new Set([...pageState.get().hidden, ...ids])] });
}

/** Local changes of one drone, laid over the store's record until the page closes. */
export function patchDrone(id: string, partial: Partial<DroneRecord>) {
  const patches = pageState.get().patches;
  patch({ patches: { ...patches, [id]: { ...(patches[id] ?? {}), ...partial } } });
}

export function clearPatch(id: string) {
  const { [id]: _gone, ...rest } = pageState.get().patches;
  void _gone;
  patch({ patches: rest });
}

export function openDrawer(id: string) {
  patch({ drawer: id });
}

export function closeDrawer() {
  patch({ drawer: null });
}

/** For tests: back to an empty page state. */
export function resetPageState() {
  pageState.set(EMPTY);
}

export function usePageState(): PageState {
  return useSyncExternalStore(pageState.subscribe, pageState.get, pageState.get);
}

// Patched records are kept per (record, patch) pair, so that an unchanged record stays the
// same object and views can skip it.
const patched = new WeakMap<DroneRecord, WeakMap<object, DroneRecord>>();

/** The record with this page's local changes and pinned route applied. */
export function withPageState(d: DroneRecord, s: Pick<PageState, "patches" | "routes">): DroneRecord {
  const p = s.patches[d.id];
  const access = s.routes[d.id];
  if (!p && !access) return d;
  const key = p ?? EMPTY_PATCH;
  let byPatch = patched.get(d);
  if (!byPatch) patched.set(d, (byPatch = new WeakMap()));
  const cached = byPatch.get(key);
  const want = access ?? d.access;
  if (cached && cached.access === want) return cached;
  const out = { ...d, ...(p ?? {}), access: want };
  byPatch.set(key, out);
  return out;
}
const EMPTY_PATCH = {};
