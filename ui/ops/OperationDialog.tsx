// The operation dialog: which of the chosen drones can take the operation, the password or
// the public address's lifetime, and the run on every ticked drone.

import { useMemo, useState } from "react";
import { Loader2 } from "lucide-react";
import { langStore, lookup, useT } from "../i18n";
import { invoke } from "../lib/bridge";
import { PasswordInput } from "../account/controls";
import { recordActivity } from "../fleet/activity";
import type { FlowViewProps } from "../fleet/flows";
import { usePageState, withPageState } from "../fleet/pageState";
import { fleet, useFleet } from "../fleet/store";
import { Dialog } from "../shell/Dialog";
import { Switch } from "../shell/Switch";
import { toast } from "../shell/Toast";
import { shownName, useDroneNames } from "../workspace/names";
import type { DroneRecord } from "../model/types";
import {
  OPERATIONS,
  TTL_DEFAULT,
  TTL_MAX,
  TTL_MIN,
  TTL_STEP,
  canConfirm,
  flipTick,
  isTicked,
  lifetimeMinutes,
  rowState,
  startsTicked,
  tickAll,
  warningsAbove,
  type RowState,
  type Ticks,
} from "./operations";
import { localChange } from "./patches";
import { Notice, TargetList } from "./parts";
import { runOperation, type RunDeps } from "./run";
import partsCss from "./parts.module.css";
import operationDialogCss from "./OperationDialog.module.css";

const sleep = (ms: number) => new Promise<void>((r) => window.setTimeout(r, ms));

export function OperationDialog({ flow, onClose }: FlowViewProps<"operation">) {
  const t = useT();
  const { op } = flow;
  const about = OPERATIONS[op];
  const snap = useFleet();
  const page = usePageState();
  const names = useDroneNames();

  // The targets this page lists, in fleet order, with the page's local changes.
  const targets = useMemo(() => {
    const hidden = new Set(page.hidden);
    const wanted = new Set(flow.targets);
    return snap.drones.filter((d) => wanted.has(d.id) && !hidden.has(d.id)).map((d) => withPageState(d, page));
  }, [snap.drones, page, flow.targets]);

  const [ticks, setTicks] = useState<Ticks>(() => tickAll(startsTicked(op, flow.wholeFleet)));
  const [password, setPassword] = useState("");
  const [autoOff, setAutoOff] = useState(true);
  const [minutes, setMinutes] = useState(String(TTL_DEFAULT));
  // While running, the list stays as it was confirmed, whatever the drones report meanwhile.
  const [frozen, setFrozen] = useState<{ rows: { d: DroneRecord; state: RowState | null }[]; ticked: DroneRecord[] } | null>(null);
  const running = frozen !== null;

  const live = targets.map((d) => ({ d, state: rowState(op, d) }));
  const rows = frozen?.rows ?? live;
  const ticked = frozen?.ticked ?? live.filter((r) => !r.state && isTicked(ticks, r.d.id)).map((r) => r.d);
  const warn = warningsAbove(op, rows.map((r) => r.d), ticked.length);
  const enabled = canConfirm(op, ticked.length, password, running);

  const close = () => {
    if (!running) onClose();
  };

  const confirm = async () => {
    if (!enabled) return;
    const live = new Set(fleet.snapshot().drones.filter((d) => !page.hidden.includes(d.id)).map((d) => d.id));
    const chosen = ticked.filter((d) => live.has(d.id));
    if (!chosen.length) {
      onClose();
      return;
    }
    setFrozen({ rows, ticked: chosen });
    const deps: RunDeps = {
      invoke,
      drones: () => fleet.snapshot().drones,
      refresh: (uuid) => fleet.refresh(uuid),
      restarting: (uuid) => fleet.markRestarting(uuid),
      shutDown: (uuid) => fleet.markShutDown(uuid),
      patch: (id, changes) => localChange(id, changes),
      toast,
      record: recordActivity,
      sleep,
      now: () => Date.now(),
      t: (key, vars) => lookup(langStore.get(), key, vars),
    };
    await runOperation(
      {
        op,
        targets: chosen.map((d) => d.id),
        names: Object.fromEntries(chosen.map((d) => [d.id, shownName(names, d)])),
        password,
        minutes: op === "pubOpen" ? lifetimeMinutes(autoOff, minutes) : 0,
      },
      deps,
      onClose,
    );
  };

  const below = about.below === "sdRebootWarning" && running ? "sdApplying" : about.below;
  const ConfirmIcon = running ? <Loader2 size={15} className="spin" aria-hidden /> : null;

  return (
    <Dialog
      title={t(about.title)}
      subtitle={ticked.length === 1 ? t("appliesToOne") : t("appliesTo", { n: ticked.length })}
      onClose={close}
      className="op-dialog"
      footer={
        <>
          <button type="button" className="btn" disabled={running} onClick={onClose}>
            {t("cancel")}
          </button>
          <button type="button" className={`btn ${about.danger ? "danger" : "primary"}`} data-testid="op-confirm" disabled={!enabled} aria-busy={running || undefined} onClick={() => void confirm()}>
            {ConfirmIcon}
            {t(about.title)}
          </button>
        </>
      }
    >
      <fieldset className={partsCss["flow-stack"]} disabled={running} aria-busy={running || undefined}>
        {about.password && (
          <div className="field">
            <label htmlFor="op-password">{about.password === "new" ? t("uiPassword") : t("password")}</label>
            <PasswordInput
              id="op-password"
              value={password}
              onChange={setPassword}
              placeholder={t("opPasswordPlaceholder")}
              autoComplete={about.password === "new" ? "new-password" : "current-password"}
              autoFocus
              onEnter={() => void confirm()}
            />
            {about.password === "new" && <span className="hint">{t("uiPasswordHint")}</span>}
          </div>
        )}
        {op === "pubOpen" && (
          <fieldset className={operationDialogCss["op-expiry"]}>
            <legend className={partsCss["flow-label"]}>{t("addressExpiry")}</legend>
            <div className={operationDialogCss["op-expiry-row"]}>
              <span className={operationDialogCss["op-switch"]}>
                <Switch on={autoOff} onChange={setAutoOff} label={t("autoOff")} />
                <span aria-hidden>{t("autoOff")}</span>
              </span>
              {autoOff ? (
                <span className={operationDialogCss["op-minutes"]}>
                  <input
                    className="input"
                    type="number"
                    inputMode="numeric"
                    min={TTL_MIN}
                    max={TTL_MAX}
                    step={TTL_STEP}
                    value={minutes}
                    aria-label={t("autoOff")}
                    onChange={(e) => setMinutes(e.target.value)}
                  />
                  <span>{t("minutesShort")}</span>
                </span>
              ) : (
                <span className="muted">{t("staysOpen")}</span>
              )}
            </div>
          </fieldset>
        )}
        {warn.noCorvel && <Notice>{t("rowNoPubAddr")}</Notice>}
        {warn.locked > 0 && <Notice>{warn.locked === 1 ? t("rowsLockedOne") : t("rowsLocked", { n: warn.locked })}</Notice>}
        {warn.pubDanger && <Notice tone="danger">{t("pubOpenWarning")}</Notice>}
        <TargetList
          testId="op-targets"
          locked={running}
          rows={rows.map(({ d, state }) => ({
            id: d.id,
            name: shownName(names, d),
            sub: state ? t(state.text) : t(about.title),
            warn: state?.warn,
            disabled: !!state,
            checked: frozen ? frozen.ticked.includes(d) : !state && isTicked(ticks, d.id),
          }))}
          onToggle={(id) => setTicks((s) => flipTick(s, id))}
          onToggleAll={(on) => setTicks(tickAll(on))}
        />
        {below && ticked.length > 0 && <Notice tone={running ? "info" : "warn"}>{t(below)}</Notice>}
      </fieldset>
    </Dialog>
  );
}
