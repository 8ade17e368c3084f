// An install row as the overview's Modules cell and the install flow show it.

import type { ReactNode } from "react";
import { CheckCircle2, Clock, Download, FileText, PackageOpen, RotateCw, SlidersHorizontal, XCircle } from "lucide-react";
import { useT } from "../i18n";
import { errorText } from "../workspace/client";
import type { JobRow } from "./job";
import { barPct, shownPct, STAGE_TEXT, type Stage } from "./progress";
import { useInstallRow } from "./instance";
import s from "./Progress.module.css";

const ICONS: Record<Stage, typeof Clock> = {
  reading: FileText,
  queued: Clock,
  downloading: Download,
  installing: PackageOpen,
  configuring: SlidersHorizontal,
  restart: RotateCw,
  done: CheckCircle2,
  failed: XCircle,
};

/** Stage icon and text, the percentage while downloading, the note of a failure, and the bar. */
export function RowProgress({ row }: { row: Pick<JobRow, "stage" | "pct" | "note"> }) {
  const t = useT();
  const Icon = ICONS[row.stage];
  const note = row.note ? errorText(t, row.note) : undefined;
  return (
    <div className={`${s["install-progress"]} ${s[`stage-${row.stage}`] ?? ""}`} title={note} data-stage={row.stage}>
      <span className={s["ip-line"]}>
        <Icon size={13} aria-hidden className={row.stage === "restart" ? "spin" : undefined} />
        <span className={s["ip-stage"]}>{t(STAGE_TEXT[row.stage])}</span>
        {row.stage === "downloading" && <span className={`${s["ip-pct"]} mono`}>{shownPct(row.pct)}%</span>}
        {row.stage === "failed" && note && <span className={s["ip-note"]}>{note}</span>}
      </span>
      <span className={`${s["ip-bar"]}${row.stage === "installing" ? ` ${s.moving}` : ""}`} aria-hidden>
        <span style={{ width: `${barPct(row.stage, row.pct)}%` }} />
      </span>
    </div>
  );
}

/** The drone's install progress while it has a row in the job, else what the cell shows otherwise. */
export function InstallCell({ id, children }: { id: string; children: ReactNode }) {
  const row = useInstallRow(id);
  return row ? <RowProgress row={row} /> : <>{children}</>;
}
