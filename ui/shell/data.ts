import { createStore, useStore } from "./store";
import { isSampleMode } from "./bridge";
import {
  SAMPLE_WORKSPACES,
  sampleActivity,
  sampleDrones,
  activityDate,
  type ActivityRecord,
  type Level,
  type SampleDrone,
} from "./sample";
import type { AlertLevel } from "./prefs";

// What the shell shows from the fleet and the workspace: the fleet store and the
// workspace client feed this; in sample mode it holds the built-in sample data.

export interface ShellData {
  /** "NORVALE Vuzi 0.1.38" from the backend's app_info; none in sample mode. */
  app: string | null;
  drones: SampleDrone[];
  activity: ActivityRecord[];
  workspaceName: string | null;
  role: string | null;
}

function initial(): ShellData {
  if (!isSampleMode()) return { app: null, drones: [], activity: [], workspaceName: null, role: null };
  return {
    app: null,
    drones: sampleDrones(),
    activity: sampleActivity(),
    workspaceName: "Kyiv Field Team",
    role: SAMPLE_WORKSPACES.length ? "Owner" : null,
  };
}

export const shellData = createStore<ShellData>(initial());

/** Asks the backend who it is, once; failures leave the line out. */
export function loadAppInfo(call: (cmd: string) => Promise<unknown>) {
  void call("app_info").then(
    (v) => {
      const info = v as { name?: unknown; version?: unknown } | null;
      if (info && typeof info.name === "string" && typeof info.version === "string") {
        shellData.set((d) => ({ ...d, app: `${info.name} ${info.version}` }));
      }
    },
    () => undefined,
  );
}
export const useShellData = () => useStore(shellData);

/** Hooks for telling the workspace service that notices were read. */
export const markReadHooks: Array<(ids: string[]) => Promise<void> | void> = [];

export function markNoticesRead(ids: string[]) {
  shellData.set((d) => ({
    ...d,
    activity: d.activity.map((a) => (ids.includes(a.id) ? { ...a, read: true } : a)),
  }));
  for (const h of markReadHooks) {
    try {
      void Promise.resolve(h(ids)).catch(() => undefined);
    } catch {
      /* errors ignored */
    }
  }
}

export const droneName = (d: SampleDrone) => d.name || d.generatedName;

/** Drones whose shown name, short id, serial, group or sector contains the query; at most 8. */
export function searchDrones(drones: SampleDrone[], query: string, limit = 8): SampleDrone[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  return drones
    .filter((d) => [droneName(d), d.shortId, d.serial, d.group, d.sector].some((f) => f.toLowerCase().includes(q)))
    .slice(0, limit);
}

const LEVEL_ORDER: Record<Level, number> = { crit: 0, warn: 1, info: 2, ok: 3 };

/** The bell's alerts: today's records only, filtered by the alert level, worst first, at most 8. */
export function bellAlerts(activity: ActivityRecord[], level: AlertLevel, now = new Date()): ActivityRecord[] {
  if (level === "none") return [];
  const today = activityDate(now);
  return activity
    .filter((a) => !a.notice && a.date === today)
    .filter((a) => (level === "critical" ? a.level === "crit" : a.level !== "ok"))
    .sort((a, b) => LEVEL_ORDER[a.level] - LEVEL_ORDER[b.level])
    .slice(0, 8);
}

export const bellNotices = (activity: ActivityRecord[]) => activity.filter((a) => a.notice);
