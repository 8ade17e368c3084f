// The overview's activity list: what this page recorded itself (until the workspace's own
// list carries it), then the notices, then the workspace's records.

import { useMemo, useSyncExternalStore } from "react";
import { createStore } from "../lib/store";
import { activityDate, activityTime } from "../model/sample";
import type { ActivityDraft, ActivityRecord } from "../model/types";
import type { Notification, WorkspaceEntry } from "../model/service";
import { useNotifications } from "../workspace/notifications";
import { fromNotification } from "../workspace/records";
import { useWorkspace, workspace } from "../workspace/state";

const local = createStore<ActivityRecord[]>([]);
let seq = 0;

/** The record as this page shows it at once. */
export function localRecord(draft: ActivityDraft, now: Date): ActivityRecord {
  return { id: `local:${++seq}`, ...draft, time: activityTime(now), date: activityDate(now), at: now.getTime() };
}

/** Records an activity in the workspace and shows it on this page straight away. */
export function recordActivity(draft: ActivityDraft, now = new Date()) {
  local.set((list) => [localRecord(draft, now), ...list]);
  void workspace.record(draft);
}

/** Ten minutes either way: the same title then is the same record. */
const SAME_WINDOW_MS = 10 * 60_000;

/**
 * Local records (newest first) that the workspace's list does not carry yet, then the notices,
 * then the workspace's records.
 */
export function pageActivity(mine: ActivityRecord[], notices: Notification[], events: ActivityRecord[], workspaces: WorkspaceEntry[]): ActivityRecord[] {
  const pendingHere = mine.filter((m) => !events.some((e) => e.title === m.title && Math.abs(e.at - m.at) < SAME_WINDOW_MS));
  return [...pendingHere.sort((a, b) => b.at - a.at), ...notices.map((n) => fromNotification(n, workspaces)), ...events];
}

export function usePageActivity(): ActivityRecord[] {
  const mine = useSyncExternalStore(local.subscribe, local.get, local.get);
  const notices = useNotifications();
  const { events, workspaces } = useWorkspace();
  return useMemo(() => pageActivity(mine, notices, events, workspaces), [mine, notices, events, workspaces]);
}
