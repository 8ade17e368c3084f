// The saved map areas and the one save that may be running: the list comes from the
// backend; the map view and the areas panel read it here.

import { NO_BRIDGE, invoke } from "../../lib/bridge";
import type { SavedArea } from "../../lib/contract";
import { createStore, useStore } from "../../lib/store";
import { mapOrigins } from "../styles";
import { AreaSave, SaveStopped, sleep, type Progress, type SavePlan } from "./saver";

export interface SaveJob {
  name: string;
  progress: Progress;
  /** Why the save stopped, when it failed. */
  error: string | null;
  running: boolean;
}

export interface OfflineState {
  loaded: boolean;
  areas: SavedArea[];
  unfinished: SavedArea[];
  job: SaveJob | null;
  /** The backend answered that there is none to save areas with (sample mode). */
  noBackend: boolean;
}

export const offlineAreas = createStore<OfflineState>({ loaded: false, areas: [], unfinished: [], job: null, noBackend: false });
export const useOfflineAreas = () => useStore(offlineAreas);

let current: AreaSave | null = null;
let currentRun: Promise<unknown> | null = null;
/** Saves being thrown away: never listed again, even by a list asked for before. */
const discarding = new Set<string>();
/** Only the newest list request's answer is applied; an older one may answer later. */
let listAsked = 0;

export async function refreshAreas(): Promise<void> {
  const asked = ++listAsked;
  try {
    const list = await invoke("offline_areas");
    if (asked !== listAsked) return;
    const unfinished = list.unfinished.filter((a) => !discarding.has(a.id));
    offlineAreas.set((s) => ({ ...s, loaded: true, areas: list.areas, unfinished, noBackend: false }));
  } catch (e) {
    if (asked !== listAsked) return;
    offlineAreas.set((s) => ({ ...s, loaded: true, noBackend: e === NO_BRIDGE }));
  }
}

async function discard(id: string) {
  discarding.add(id);
  offlineAreas.set((s) => ({ ...s, unfinished: s.unfinished.filter((a) => a.id !== id) }));
  try {
    await invoke("offline_cancel", { id });
  } finally {
    discarding.delete(id);
  }
}

const message = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));

function track(name: string, save: AreaSave, run: () => Promise<SavedArea>) {
  current = save;
  offlineAreas.set((s) => ({ ...s, job: { name, progress: save.progress, error: null, running: true } }));
  const p = run()
    .then(() => offlineAreas.set((s) => ({ ...s, job: s.job && { ...s.job, running: false } })))
    .catch((e) => {
      const stopped = e instanceof SaveStopped || save.stopped;
      offlineAreas.set((s) => ({ ...s, job: stopped ? null : s.job && { ...s.job, running: false, error: message(e) } }));
    })
    .finally(() => {
      if (current === save) current = null;
      void refreshAreas();
    });
  currentRun = p;
}

function newSave(): AreaSave {
  const save: AreaSave = new AreaSave(
    {
      fetch: (u, init) => fetch(u, init),
      invoke: (cmd, args) => invoke(cmd, ...([args] as never)),
      now: () => performance.now(),
      sleep,
    },
    mapOrigins(),
    (progress) => offlineAreas.set((s) => (s.job ? { ...s, job: { ...s.job, progress } } : s)),
  );
  return save;
}

export function saveArea(plan: SavePlan) {
  if (current) return;
  const save = newSave();
  track(plan.name, save, () => save.start(plan));
}

export function resumeArea(area: SavedArea) {
  if (current) return;
  const save = newSave();
  track(area.name, save, () => save.resume(area));
}

/** Stops the save; its archive stays unfinished and can be resumed. */
export async function pauseSave() {
  const save = current;
  if (!save) return;
  save.stop();
  await currentRun;
}

/** Stops the save and throws its archive away. */
export async function cancelSave() {
  const save = current;
  if (!save) return;
  if (save.id) discarding.add(save.id);
  save.stop();
  await currentRun;
  offlineAreas.set((s) => ({ ...s, job: null }));
  if (save.id) await discard(save.id).catch(() => undefined);
  await refreshAreas();
}

export function dismissJob() {
  offlineAreas.set((s) => ({ ...s, job: null }));
}

export async function discardUnfinished(id: string) {
  try {
    await discard(id);
  } finally {
    await refreshAreas();
  }
}

export async function renameArea(id: string, name: string) {
  await invoke("offline_rename", { id, name });
  await refreshAreas();
}

export async function deleteArea(id: string) {
  await invoke("offline_delete", { id });
  await refreshAreas();
}
