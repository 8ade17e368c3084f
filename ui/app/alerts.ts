import { activityDate } from "../lib/dates";
import type { ActivityRecord, Level } from "../model/types";
import type { AlertLevel } from "../shell/prefs";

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
