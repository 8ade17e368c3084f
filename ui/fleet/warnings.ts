// The fleet's own warnings as activity records: a low battery, an overheating drone, a link
// that was there and is gone
// (unless the operator rebooted or shut the drone down). Each is recorded once when it appears and again only after it
// has cleared, so the figures and the bell count occurrences, not polls. Values near a
// threshold must clear by a margin before a warning can appear again.

import { readUiState, writeUiState } from "../lib/storage";
import type { ActivityDraft, DroneRecord, Level } from "../model/types";

export type WarningId = "battery" | "heat" | "link";

/** Below this charge a battery is low; it counts as recovered from LOW_BATTERY_CLEAR up. */
export const LOW_BATTERY = 20;
export const LOW_BATTERY_CLEAR = 25;
/** From this processor temperature a drone overheats; it has cooled below HOT_CLEAR. */
export const HOT_C = 60;
export const HOT_CLEAR = 55;

/** The warnings under way, by drone (hardware key). */
export type ActiveWarnings = Readonly<Record<string, readonly WarningId[]>>;

export interface Raised {
  drone: DroneRecord;
  warning: WarningId;
}

type Facts = Pick<DroneRecord, "uuid" | "status" | "battery" | "tempC" | "restarting" | "shutDown">;

/** Whether a warning holds now: true, false, or null when the drone cannot tell (offline, unknown). */
function holds(w: WarningId, d: Facts, before: boolean, wasOnline: boolean): boolean | null {
  const online = d.status === "online";
  switch (w) {
    case "battery":
      if (!online || d.battery === null) return null;
      return before ? d.battery < LOW_BATTERY_CLEAR : d.battery < LOW_BATTERY;
    case "heat":
      if (!online || d.tempC === null) return null;
      return before ? d.tempC >= HOT_CLEAR : d.tempC >= HOT_C;
    case "link":
      // Only a drone seen online during this run can lose its link.
      if (online) return false;
      // One restarting or shut down from this page is quiet because it was asked to be.
      if (d.restarting || d.shutDown) return null;
      return before || wasOnline ? true : null;
  }
}

const ORDER: readonly WarningId[] = ["battery", "heat", "link"];

/**
 * The warnings under way after this reading of the fleet, and those that appeared with it.
 * A drone missing from the fleet keeps its warnings as they were.
 */
export function nextWarnings(
  active: ActiveWarnings,
  drones: readonly DroneRecord[],
  seenOnline: ReadonlySet<string>,
): { active: Record<string, WarningId[]>; raised: Raised[] } {
  const next: Record<string, WarningId[]> = {};
  for (const [k, v] of Object.entries(active)) if (v.length) next[k] = [...v];
  const raised: Raised[] = [];
  for (const d of drones) {
    const key = d.uuid.toLowerCase();
    const before = new Set(active[key] ?? []);
    const now: WarningId[] = [];
    for (const w of ORDER) {
      const on = holds(w, d, before.has(w), seenOnline.has(key));
      if (on === null ? before.has(w) : on) now.push(w);
      if (on === true && !before.has(w)) raised.push({ drone: d, warning: w });
    }
    if (now.length) next[key] = now;
    else delete next[key];
  }
  return { active: next, raised };
}

const WARNING_TEXT = { battery: "warnLowBattery", heat: "warnOverheating", link: "warnLinkLost" } as const;
type WarningText = (typeof WARNING_TEXT)[WarningId];

const KIND: Record<WarningId, string> = { battery: "battery", heat: "device", link: "link" };
// As the table's flags: a low battery and heat are red, a lost link amber.
const LEVEL: Record<WarningId, Level> = { battery: "crit", heat: "crit", link: "warn" };

/** The activity record of a warning that appeared. */
export function warningRecord(r: Raised, name: string, t: (key: WarningText, vars: { name: string; value: string }) => string): ActivityDraft {
  const d = r.drone;
  const value = r.warning === "battery" ? `${Math.round(d.battery ?? 0)}%` : r.warning === "heat" ? `${Math.round(d.tempC ?? 0)} °C` : "";
  return { kind: KIND[r.warning], level: LEVEL[r.warning], title: t(WARNING_TEXT[r.warning], { name, value }), detail: "", tags: [d.id] };
}

// ---------------------------------------------------------------- the page's watcher

const STORED = "fleet.warnings";

function readActive(): Record<string, WarningId[]> {
  const v = readUiState<unknown>(STORED, {});
  if (!v || typeof v !== "object" || Array.isArray(v)) return {};
  const out: Record<string, WarningId[]> = {};
  for (const [k, list] of Object.entries(v as Record<string, unknown>)) {
    if (Array.isArray(list)) out[k] = list.filter((w): w is WarningId => ORDER.includes(w as WarningId));
  }
  return out;
}

export interface WatchDeps {
  snapshot(): { drones: DroneRecord[]; state: string };
  /** Calls back on every change of the fleet; answers the function that stops it. */
  watch(fn: () => void): () => void;
  record(draft: ActivityDraft): void;
  /** Whether records can go anywhere yet (a workspace is active); until then nothing is judged. */
  ready(): boolean;
  nameOf(d: DroneRecord): string;
  t: (key: WarningText, vars: { name: string; value: string }) => string;
}

/**
 * Follows the live fleet and records each warning as it appears. The warnings under way are
 * kept in page storage, so opening the page again does not record them a second time.
 */
export function watchWarnings(deps: WatchDeps): () => void {
  let active: ActiveWarnings = readActive();
  const seenOnline = new Set<string>();
  const check = () => {
    const snap = deps.snapshot();
    if (snap.state !== "live" || !deps.ready()) return;
    for (const d of snap.drones) if (d.status === "online") seenOnline.add(d.uuid.toLowerCase());
    const next = nextWarnings(active, snap.drones, seenOnline);
    if (JSON.stringify(next.active) !== JSON.stringify(active)) writeUiState(STORED, next.active);
    active = next.active;
    for (const r of next.raised) deps.record(warningRecord(r, deps.nameOf(r.drone), deps.t));
  };
  check();
  return deps.watch(check);
}
