// What the activity page shows: subjects, ranges, the day figures and the feed filters.
// Pure functions of the records and "now", so they are tested without a page.

import type { TextKey } from "../i18n";
import { activityDate } from "../lib/dates";
import type { ActivityRecord } from "../model/types";

/** Subjects (a record's `kind`) in the order the page offers them. */
export const SUBJECTS = [
  { id: "config", label: "kindConfig" },
  { id: "build", label: "kindBuild" },
  { id: "maps", label: "kindMaps" },
  { id: "device", label: "kindDevice" },
  { id: "link", label: "kindLink" },
  { id: "starlink", label: "kindStarlink" },
  { id: "battery", label: "kindBattery" },
  { id: "flight", label: "kindFlight" },
  { id: "control", label: "kindControl" },
  { id: "auth", label: "kindAuth" },
  { id: "member", label: "kindMember" },
  { id: "cloud", label: "kindCloud" },
  { id: "system", label: "kindSystem" },
] as const satisfies readonly { id: string; label: TextKey }[];

export type Subject = (typeof SUBJECTS)[number]["id"];
/** The subject filter: notices only, one subject, or everything (null). */
export type Tab = "notifications" | Subject | null;

export const RANGES = ["today", "week", "all"] as const;
export type Range = (typeof RANGES)[number];
export const DEFAULT_RANGE: Range = "week";

const DAY_MS = 86_400_000;
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export const isSubject = (s: string): s is Subject => SUBJECTS.some((x) => x.id === s);

/** The `tab` of the address as a filter; anything unknown means all. */
export function parseTab(raw: string | null | undefined): Tab {
  if (raw === "notifications") return raw;
  return raw && isSubject(raw) ? raw : null;
}

/** A stored range; anything else reads as the default. */
export function parseRange(raw: unknown): Range {
  return (RANGES as readonly unknown[]).includes(raw) ? (raw as Range) : DEFAULT_RANGE;
}

/** A record's date text ("Aug 13, 2026") as that day's local midnight, or null. */
export function dateOfText(text: string): Date | null {
  const m = /^([A-Z][a-z]{2}) (\d{1,2}), (\d{4})$/.exec(text.trim());
  if (!m) return null;
  const month = MONTHS.indexOf(m[1]);
  const day = Number(m[2]);
  if (month < 0 || day < 1 || day > 31) return null;
  const d = new Date(Number(m[3]), month, day);
  return d.getDate() === day ? d : null;
}

/** Whole days from the record's date to today (0 today, 1 yesterday); NaN without a date. */
export function ageInDays(dateText: string, now: Date): number {
  const d = dateOfText(dateText);
  if (!d) return NaN;
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  return Math.round((midnight - d.getTime()) / DAY_MS);
}

export function inRange(rec: ActivityRecord, range: Range, now: Date): boolean {
  if (range === "all") return true;
  const age = ageInDays(rec.date, now);
  return range === "today" ? age <= 0 : age <= 6;
}

/** The query, in any case, must occur in the title, detail and tags joined by spaces. */
export function matchesQuery(rec: ActivityRecord, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [rec.title, rec.detail, ...rec.tags].join(" ").toLowerCase().includes(q);
}

export function matchesTab(rec: ActivityRecord, tab: Tab): boolean {
  if (tab === null) return true;
  if (tab === "notifications") return rec.notice === true;
  return rec.kind === tab;
}

/** The notices first, then the workspace's records. */
export function feedList(notices: ActivityRecord[], records: ActivityRecord[]): ActivityRecord[] {
  return [...notices, ...records];
}

/** The day the figures are about: the first record's date, or today with no records. */
export function referenceDay(list: ActivityRecord[], now: Date): string {
  return list[0]?.date ?? activityDate(now);
}

export interface DayFigures {
  day: string;
  alerts: number;
  critical: number;
  notices: number;
  events: number;
  /** The time of the first record, when the list has one. */
  lastTime: string | null;
  builds: number;
}

export function dayFigures(list: ActivityRecord[], now: Date): DayFigures {
  const day = referenceDay(list, now);
  const ofDay = list.filter((r) => r.date === day);
  const alerts = ofDay.filter((r) => r.level === "warn" || r.level === "crit");
  return {
    day,
    alerts: alerts.length,
    critical: alerts.filter((r) => r.level === "crit").length,
    notices: ofDay.filter((r) => r.level !== "ok").length,
    events: ofDay.length,
    lastTime: list[0]?.time ?? null,
    builds: ofDay.filter((r) => r.kind === "build").length,
  };
}

export const NEXT_RANGE: Record<Range, Range | null> = { today: "week", week: "all", all: null };

export interface Feed {
  shown: ActivityRecord[];
  /** Records the next range would add, when there are any. */
  widen: { range: Range; count: number } | null;
}

export function filterFeed(list: ActivityRecord[], f: { query: string; tab: Tab; range: Range }, now: Date): Feed {
  const matching = list.filter((r) => matchesQuery(r, f.query) && matchesTab(r, f.tab));
  const shown = matching.filter((r) => inRange(r, f.range, now));
  const next = NEXT_RANGE[f.range];
  if (!next) return { shown, widen: null };
  const count = matching.filter((r) => !inRange(r, f.range, now) && inRange(r, next, now)).length;
  return { shown, widen: count > 0 ? { range: next, count } : null };
}

/** A day as the page shows it, in the page's language; `fallback` when there is no time. */
export function shownDay(ms: number, fallback: string, lang: "EN" | "UA"): string {
  if (!Number.isFinite(ms) || ms <= 0) return fallback;
  const d = new Date(ms);
  return lang === "UA" ? new Intl.DateTimeFormat("uk-UA", { day: "2-digit", month: "short", year: "numeric" }).format(d) : activityDate(d);
}
