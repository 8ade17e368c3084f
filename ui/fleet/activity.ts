// The overview's activity list: what this page recorded itself (until the workspace's own
// list carries it), then the notices, then the workspace's records. Both lists live in the
// workspace state, so every page that lists activity shows the same records.

import { useMemo } from "react";
import type { ActivityDraft, ActivityRecord } from "../model/types";
import type { Notification, WorkspaceEntry } from "../model/service";
import { useNotifications } from "../workspace/notifications";
import { fromNotification } from "../workspace/records";
import { useWorkspace, workspace } from "../workspace/state";

/** Records an activity in the workspace; every page that lists activity shows it straight away. */
export function recordActivity(draft: ActivityDraft, now = new Date()) {
  void workspace.record(draft, now);
}

/** The page's own records (newest first), then the notices, then the workspace's records. */
export function pageActivity(mine: ActivityRecord[], notices: Notification[], events: ActivityRecord[], workspaces: WorkspaceEntry[]): ActivityRecord[] {
  return [...mine, ...notices.map((n) => fromNotification(n, workspaces)), ...events];
}

export function usePageActivity(): ActivityRecord[] {
  const notices = useNotifications();
  const { local, events, workspaces } = useWorkspace();
  return useMemo(() => pageActivity(local, notices, events, workspaces), [local, notices, events, workspaces]);
}
