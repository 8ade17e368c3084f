// The workspace service's activity, download events and notifications as activity records.

import { buildLabel } from "../lib/buildLabel";
import { activityDate, activityTime } from "../lib/dates";
import type { ActivityEntry, DownloadEvent, Notification, WorkspaceEntry } from "../model/service";
import type { ActivityDraft, ActivityRecord, Level } from "../model/types";
import { displayedWorkspaceName } from "./display";

// Every subject the activity page offers; the service's own member records keep theirs.
const KINDS = new Set(["config", "build", "maps", "device", "link", "starlink", "battery", "flight", "control", "auth", "member", "cloud", "system"]);
const LEVELS = new Set(["ok", "warn", "crit", "info"]);

function when(at: string | null | undefined): { time: string; date: string; at: number } {
  const ms = at ? Date.parse(at) : NaN;
  if (!Number.isFinite(ms)) return { time: "—", date: "—", at: 0 };
  const d = new Date(ms);
  return { time: activityTime(d), date: activityDate(d), at: ms };
}

const joined = (parts: (string | null | undefined)[]) => parts.filter((p): p is string => !!p).join(" · ");

export function fromActivity(e: ActivityEntry): ActivityRecord {
  return {
    id: "ws:" + e.id,
    kind: KINDS.has(e.kind) ? e.kind : "system",
    level: (LEVELS.has(e.level) ? e.level : "ok") as Level,
    title: e.title,
    detail: joined([e.detail, e.by ? "by " + e.by : null]),
    tags: Array.isArray(e.tags) ? e.tags : [],
    ...when(e.at),
  };
}

export function fromDownload(e: DownloadEvent, workspaces: WorkspaceEntry[]): ActivityRecord {
  const label = e.build ? buildLabel(e.build) : "A build";
  const hw = e.hkey ? e.hkey.slice(0, 8).toUpperCase() : null;
  const ws = workspaces.find((w) => w.code === e.workspace);
  return {
    id: "dl:" + e.id,
    kind: "build",
    level: "ok",
    title: `${label} downloaded by ${hw ?? "unknown hardware"}`,
    detail: joined([e.ip ? "from " + e.ip : null, [e.city, e.country].filter(Boolean).join(", ") || null, ws ? displayedWorkspaceName(ws) : null]),
    tags: [label, e.workspace, hw].filter((x): x is string => !!x),
    ...when(e.at),
  };
}

export function fromNotification(n: Notification, workspaces: WorkspaceEntry[]): ActivityRecord {
  const w = when(n.at);
  const d = Number.isFinite(Date.parse(n.at)) ? new Date(n.at) : null;
  const ws = n.workspace ? workspaces.find((x) => x.code === n.workspace) : undefined;
  return {
    id: "notice-" + n.id,
    kind: "system",
    level: n.read ? "info" : "warn",
    title: n.title,
    detail: n.body,
    tags: ws ? [displayedWorkspaceName(ws)] : [],
    time: d ? d.toTimeString().slice(0, 5) : "—",
    date: w.date,
    at: w.at,
    notice: true,
    read: n.read,
  };
}

/** Both lists as one, newest first. */
export function mergeByTime(a: ActivityRecord[], b: ActivityRecord[]): ActivityRecord[] {
  return [...a, ...b].sort((x, y) => y.at - x.at);
}

let seq = 0;

/** A record made on this page, as it is shown until the service's list carries it. */
export function localRecord(draft: ActivityDraft, now: Date): ActivityRecord {
  return { id: `local:${++seq}`, ...draft, time: activityTime(now), date: activityDate(now), at: now.getTime() };
}

/** Ten minutes either way: the same title then is the same record. */
const SAME_WINDOW_MS = 10 * 60_000;

/** The page's own records that the service's list does not carry yet, newest first. */
export function notCarried(mine: readonly ActivityRecord[], service: readonly ActivityRecord[]): ActivityRecord[] {
  // Each of the service's records stands for one of ours at most: the same title twice in a
  // few minutes is two records.
  const used = new Set<ActivityRecord>();
  const carried = (m: ActivityRecord) => {
    const e = service.find((x) => !used.has(x) && x.title === m.title && Math.abs(x.at - m.at) < SAME_WINDOW_MS);
    if (e) used.add(e);
    return !!e;
  };
  return [...mine].sort((a, b) => a.at - b.at).filter((m) => !carried(m)).sort((a, b) => b.at - a.at);
}
