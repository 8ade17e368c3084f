// How one reading of a drone's install progress moves its row in the install job.

import type { InstallProgress } from "../lib/contract";
import type { TextKey } from "../i18n";
import type { ActivityDraft } from "../model/types";
import { buildLabel } from "../lib/buildLabel";

export type Stage = "reading" | "queued" | "downloading" | "installing" | "configuring" | "restart" | "done" | "failed";

export const STAGE_TEXT: Record<Stage, TextKey> = {
  reading: "stageReading",
  queued: "stageQueued",
  downloading: "stageDownloading",
  installing: "stageInstalling",
  configuring: "stageConfiguring",
  restart: "stageRestart",
  done: "stageDone",
  failed: "stageFailed",
};

/** A drone reporting one of these without a row is installing from elsewhere: the job adopts it. */
export const ADOPTED_STAGES: ReadonlySet<InstallProgress["stage"]> = new Set(["downloading", "installing", "restarting", "failed"]);

export type Action =
  | { kind: "set"; stage: Stage; pct?: number; note?: string }
  | { kind: "finish" }
  | { kind: "retire" }
  | { kind: "none" };

export interface RowFacts {
  stage: Stage;
  adopted: boolean;
}

const NONE: Action = { kind: "none" };

/** Where a row stands before the install runs: waiting to start, or reading its settings. */
const waiting = (s: Stage) => s === "queued" || s === "reading";

/**
 * The action one progress reading gives a row. A drone that reports nothing while its row
 * still waits to start stays waiting (an adopted row that stops reporting retires); a drone
 * that reports nothing after a failure keeps its failure on show until the clean-up.
 */
export function progressAction(p: InstallProgress, row: RowFacts): Action {
  switch (p.stage) {
    case "downloading": {
      const pct = "pct" in p && typeof p.pct === "number" ? p.pct : undefined;
      return pct === undefined ? { kind: "set", stage: "downloading" } : { kind: "set", stage: "downloading", pct };
    }
    case "installing":
      return { kind: "set", stage: "installing", pct: 100 };
    case "restarting":
      return { kind: "set", stage: "restart", pct: 50 };
    case "failed":
      return { kind: "set", stage: "failed", note: p.message };
    case "done":
      return { kind: "finish" };
    case "idle":
      if (waiting(row.stage)) return row.adopted ? { kind: "retire" } : { kind: "set", stage: row.stage, pct: 0 };
      if (row.stage === "failed") return NONE;
      return { kind: "finish" };
    case "unreachable":
      // The drone drops off the network while it restarts into the new build.
      return row.stage === "downloading" || row.stage === "installing" ? { kind: "set", stage: "restart", pct: 50 } : NONE;
    default:
      return NONE;
  }
}

/** The percentage shown: rounded and at most 100. */
export const shownPct = (pct: number) => Math.min(100, Math.max(0, Math.round(pct)));

/** How full a row's bar is: full while restarting and when done, else its percentage. */
export const barPct = (stage: Stage, pct: number) => (stage === "restart" || stage === "done" ? 100 : shownPct(pct));

/** The activity record of a drone whose install failed: the whole message, kept after the row leaves. */
export function failureRecord(
  row: { id: string; name: string; build: string; note?: string },
  t: (key: "installFailedOn", vars: { name: string }) => string,
  noteText: (note: string) => string,
): ActivityDraft {
  const label = row.build ? buildLabel(row.build) : "";
  return {
    kind: "build",
    level: "warn",
    title: t("installFailedOn", { name: row.name }),
    detail: [label, row.note ? noteText(row.note) : ""].filter(Boolean).join(": "),
    tags: [row.id, ...(label ? [label] : [])],
  };
}
