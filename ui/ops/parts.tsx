// Pieces the operation dialog and the install flow share: the list of chosen drones with
// their boxes, and the warning lines above and below it.

import type { ReactNode } from "react";
import { AlertTriangle, Info, ShieldAlert } from "lucide-react";
import { useT } from "../i18n";
import s from "./parts.module.css";

export interface TargetRow {
  id: string;
  name: string;
  /** The line under the name. */
  sub: ReactNode;
  /** The line in the warning style. */
  warn?: boolean;
  /** The box cannot be ticked. */
  disabled: boolean;
  checked: boolean;
  /** Shown at the row's end. */
  aside?: ReactNode;
}

/**
 * The chosen drones under a "Drone" header: with `onToggleAll`, a select-all box over the
 * drones that can be ticked heads the list; `locked` fixes every box.
 */
export function TargetList(props: {
  rows: TargetRow[];
  onToggle?: (id: string) => void;
  onToggleAll?: (on: boolean) => void;
  locked?: boolean;
  testId?: string;
}) {
  const t = useT();
  const usable = props.rows.filter((r) => !r.disabled);
  const all = usable.length > 0 && usable.every((r) => r.checked);
  const some = usable.some((r) => r.checked);
  return (
    <div className={s["target-list"]} role="group" aria-label={t("colDrone")} data-testid={props.testId}>
      <div className={s["target-head"]}>
        {props.onToggleAll && (
          <input
            type="checkbox"
            aria-label={t("selectAll")}
            checked={all}
            disabled={props.locked || !usable.length}
            ref={(el) => {
              if (el) el.indeterminate = some && !all;
            }}
            onChange={(e) => props.onToggleAll?.(e.target.checked)}
          />
        )}
        <span>{t("colDrone")}</span>
      </div>
      <ul className={s["target-rows"]}>
        {props.rows.map((r) => (
          <li key={r.id} className={`target-row${r.disabled ? ` ${s.disabled}` : ""}`} data-drone={r.id}>
            <label className={s["target-label"]}>
              <input
                type="checkbox"
                checked={r.checked}
                disabled={r.disabled || props.locked || !props.onToggle}
                aria-label={t("selectDrone", { name: r.name })}
                onChange={() => props.onToggle?.(r.id)}
              />
              <span className={s["target-text"]}>
                <span className={s["target-name"]}>{r.name}</span>
                <span className={`${s["target-sub"]}${r.warn ? ` ${s.warn}` : ""}`}>{r.sub}</span>
              </span>
            </label>
            {r.aside}
          </li>
        ))}
      </ul>
    </div>
  );
}

/** A warning line: amber, red for danger, muted for a plain note. */
export function Notice({ tone = "warn", children, testId }: { tone?: "warn" | "danger" | "info"; children: ReactNode; testId?: string }) {
  const Icon = tone === "danger" ? ShieldAlert : tone === "info" ? Info : AlertTriangle;
  return (
    <p className={`${s.notice} ${s[`tone-${tone}`]}`} role="note" data-testid={testId}>
      <Icon size={15} aria-hidden />
      <span>{children}</span>
    </p>
  );
}
