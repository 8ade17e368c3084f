import type { WorkspaceEntry } from "../model/service";

/** A workspace's name as shown: a name that is only its code is made readable. */
export function displayedWorkspaceName(w: Pick<WorkspaceEntry, "code" | "name">): string {
  if (w.name !== w.code) return w.name;
  const stem = w.code.replace(/[-_](?:\s*\d){6,}\s*$/, "");
  const words = stem
    .split(/[-_ ]+/)
    .filter(Boolean)
    .map((p) => p[0].toUpperCase() + p.slice(1).toLowerCase());
  return words.length ? words.join(" ") : w.code;
}

/** Newest first by the time the workspace was added. */
export const byAddedNewestFirst = (a: WorkspaceEntry, b: WorkspaceEntry) => (a.added < b.added ? 1 : a.added > b.added ? -1 : 0);
