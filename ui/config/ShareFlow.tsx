// The share flow: pick where the values come from (a drone, a saved configuration or a file)
// and the drones to write, see what changes on each, then write.

import { useMemo, useState } from "react";
import { ArrowRight, Plus } from "lucide-react";
import { useT } from "../i18n";
import { invoke } from "../lib/bridge";
import type { DroneRecord } from "../model/types";
import { Dialog } from "../shell/Dialog";
import { Select, type SelectOption } from "../shell/Select";
import { shownName, useDroneNames } from "../workspace/names";
import { recordActivity } from "../fleet/activity";
import type { FlowViewProps } from "../fleet/flows";
import { clearPatch, pageState, patchDrone } from "../fleet/pageState";
import { chooseRoute } from "../fleet/records";
import { fleet } from "../fleet/store";
import { settingsRead } from "../fleet/view";
import { planWrites, toWrite, type ReceiverPlan } from "./changes";
import { FileChip, FileDrop, FileNotes } from "./controls";
import { openConfigEditor } from "./editorHost";
import { knownKeys, readValues, usePageDrones } from "./fleetValues";
import { readSettingsFile, SHARE_FILE_TYPES, type FileValues } from "./files";
import { editorField } from "../model/settings";
import { carryOutShare, type ShareSource } from "./share";
import { configs, useConfigs } from "./store";
import type { Settings } from "./values";
import shareFlowCss from "./ShareFlow.module.css";
import configEditorCss from "./ConfigEditor.module.css";

/** A receiver can be written: online with a reachable route. */
export const usable = (d: DroneRecord) => d.status === "online" && !!chooseRoute(d, d.access)?.reachable;

/** Drones a share may copy from: those whose settings have been read, else every drone with a reachable route. */
export function sourceCandidates(drones: readonly DroneRecord[]): DroneRecord[] {
  const read = drones.filter(settingsRead);
  return read.length ? read : drones.filter((d) => !!chooseRoute(d, d.access)?.reachable);
}

/** The source picked at opening: the given drone when it is a usable candidate, else the first usable one. */
export function defaultSource(candidates: readonly DroneRecord[], given: string | undefined): DroneRecord | null {
  const ok = candidates.filter(usable);
  return ok.find((d) => d.id === given) ?? ok[0] ?? null;
}

export type ReceiverNote = "offline" | "source" | "locked" | "unavailable" | "current" | "reading";

/** What a receiver's sub-line says. */
export function receiverNote(d: DroneRecord, sourceId: string | null): ReceiverNote {
  if (!usable(d)) return "offline";
  if (d.id === sourceId) return "source";
  if (d.configRead === "locked" || (d.password && !d.uiUnlocked)) return "locked";
  if (d.configRead === "unavailable") return "unavailable";
  if (settingsRead(d)) return "current";
  return "reading";
}

type SourceRef = "" | `drone:${string}` | `config:${string}` | "file";
const NEW = "new";

interface ChosenFile {
  name: string;
  result: FileValues;
}

/** Drops the local settings values of drones whose settings have been read again. */
function unpatch(ids: string[]) {
  for (const id of ids) {
    const p = pageState.get().patches[id];
    if (!p) continue;
    const { config: _c, configValues: _v, ...rest } = p;
    void _c;
    void _v;
    clearPatch(id);
    if (Object.keys(rest).length) patchDrone(id, rest);
  }
}

export function ShareFlow({ flow, onClose }: FlowViewProps<"config">) {
  const t = useT();
  const drones = usePageDrones();
  const names = useDroneNames();
  const { list } = useConfigs();
  const nameOf = (d: DroneRecord) => shownName(names, d);

  const receivers = drones.filter((d) => d.modules.includes("corvel"));
  const candidates = sourceCandidates(drones);

  const [picked, setPicked] = useState<SourceRef | null>(null);
  const [file, setFile] = useState<ChosenFile | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(receivers.filter((d) => flow.targets.includes(d.id) && usable(d)).map((d) => d.id)));
  const [review, setReview] = useState(false);

  // Until the operator picks, the source follows the fleet: the given drone, else the first usable candidate.
  const fallback = defaultSource(candidates, flow.source);
  let ref: SourceRef = picked ?? (fallback ? `drone:${fallback.id}` : "");
  if (ref.startsWith("config:") && !configs.find(ref.slice(7))) ref = "";
  const configId = ref.startsWith("config:") ? configs.current(ref.slice(7)) : null;
  // A configuration saved moments ago is listed under the id the service gave it since.
  if (configId !== null) ref = `config:${configId}`;
  const sourceDrone = ref.startsWith("drone:") ? drones.find((d) => d.id === ref.slice(6)) ?? null : null;
  const apply = configId !== null;

  const sourceValues: Settings | null =
    configId !== null ? configs.settingsOf(configId) : sourceDrone ? readValues(sourceDrone) : ref === "file" && file?.result.ok ? file.result.values : null;
  const hasSource = sourceValues !== null && (!sourceDrone || usable(sourceDrone));

  const isTicked = (d: DroneRecord) => ticked.has(d.id) && usable(d) && d.id !== sourceDrone?.id;
  const chosen = receivers.filter(isTicked);
  const selectable = receivers.filter((d) => usable(d) && d.id !== sourceDrone?.id);
  const allTicked = selectable.length > 0 && selectable.every(isTicked);

  const equalName = (d: DroneRecord) => {
    const v = readValues(d);
    return (v && configs.equalTo(v)?.name) || d.config || "";
  };

  const pickSource = (v: string) => {
    if (v === NEW) {
      openConfigEditor({ onSaved: (e) => setPicked(`config:${e.id}`) });
      return;
    }
    setPicked(v as SourceRef);
  };
  const editConfig = (id: string) =>
    openConfigEditor({
      config: id,
      offerRemove: true,
      onSaved: (e) => setPicked(`config:${e.id}`),
      onRemoved: (e) => {
        if (configId !== null && configs.current(e.id) === configId) setPicked("");
      },
    });

  const options: SelectOption<string>[] = [
    { value: NEW, label: t("newConfigOption"), icon: <Plus size={15} /> },
    ...list.map((c) => ({ value: `config:${c.id}`, label: c.name, group: t("configurations"), onEdit: () => editConfig(c.id), editLabel: t("editConfig") })),
    ...candidates.map((d) => ({
      value: `drone:${d.id}`,
      label: `${nameOf(d)} · ${d.id}`,
      group: t("groupDrones"),
      disabled: !usable(d),
      badge: usable(d) ? undefined : <span className="pill">{t("statusOffline")}</span>,
    })),
  ];
  if (ref === "") options.unshift({ value: "", label: t("pickASource"), disabled: true });

  const known = useMemo(() => knownKeys(drones), [drones]);
  const chooseFile = async (f: File) => {
    setFile({ name: f.name, result: await readSettingsFile(f, known) });
    setPicked("file");
  };

  const plans: ReceiverPlan<DroneRecord>[] = useMemo(() => (review && sourceValues ? planWrites(chosen, readValues, sourceValues) : []), [review, sourceValues, chosen.map((d) => d.id).join()]); // eslint-disable-line react-hooks/exhaustive-deps
  const writeTo = toWrite(plans);

  const source = (): ShareSource | null => {
    if (configId !== null) return { kind: "config", name: configs.find(configId)?.name ?? "", settings: configs.settingsOf(configId) };
    if (sourceDrone) return { kind: "drone", drone: sourceDrone, configName: equalName(sourceDrone) };
    if (ref === "file" && file?.result.ok) return { kind: "file", name: file.name, values: file.result.values };
    return null;
  };

  const confirm = () => {
    const s = source();
    if (!s || !writeTo.length) return;
    onClose();
    void carryOutShare(s, writeTo, {
      invoke,
      t,
      record: (draft) => recordActivity(draft),
      refresh: (uuids) => fleet.refreshAfterWrite(uuids),
      patch: patchDrone,
      unpatch,
      nameOf,
    });
  };

  const title = apply ? t("applyConfigTitle") : t("shareConfig");
  const applies = chosen.length === 1 ? t("appliesToOne") : t("appliesTo", { n: chosen.length });
  const footer = review ? (
    <>
      <button type="button" className="btn" onClick={() => setReview(false)}>
        {t("back")}
      </button>
      <button type="button" className="btn primary" data-testid="cfg-write" disabled={!writeTo.length} onClick={confirm}>
        {writeTo.length === 1 ? t("cfgWriteToOne") : t("cfgWriteTo", { n: writeTo.length })}
      </button>
    </>
  ) : (
    <>
      <button type="button" className="btn" onClick={onClose}>
        {t("cancel")}
      </button>
      <button type="button" className="btn primary" data-testid="cfg-share" disabled={!hasSource || !chosen.length} onClick={() => setReview(true)}>
        {apply ? t("apply") : t("share")}
      </button>
    </>
  );

  return (
    <Dialog size="wide" className={shareFlowCss["cfg-share"]} title={title} subtitle={review ? t("cfgReviewSub") : applies} onClose={onClose} footer={footer}>
      {review ? (
        <ChangeList plans={plans} nameOf={nameOf} />
      ) : (
        <>
          <div className="field">
            <span className="field-label">{t("copyFrom")}</span>
            {ref === "file" && file ? (
              <FileChip
                name={file.name}
                onRemove={() => {
                  setFile(null);
                  setPicked(null);
                }}
              />
            ) : (
              <Select label={t("copyFrom")} value={ref} options={options} onChange={pickSource} />
            )}
            {ref === "file" && file ? <FileNotes result={file.result} /> : <FileDrop types={SHARE_FILE_TYPES} onFile={(f) => void chooseFile(f)} compact />}
          </div>

          <div className="field cfg-receivers">
            <div className={shareFlowCss["cfg-receivers-head"]}>
              <span className="field-label">{t("copyTo")}</span>
              {receivers.length > 0 && (
                <label className={shareFlowCss["cfg-check"]}>
                  <input
                    type="checkbox"
                    checked={allTicked}
                    disabled={!selectable.length}
                    onChange={() => setTicked(allTicked ? new Set() : new Set(selectable.map((d) => d.id)))}
                  />
                  {t("selectAll")}
                </label>
              )}
            </div>
            {receivers.length === 0 ? (
              <div className={shareFlowCss["cfg-empty"]}>{t("nothingToShare", { name: "Corvel" })}</div>
            ) : (
              <ul className={shareFlowCss["cfg-receiver-list"]}>
                {receivers.map((d) => {
                  const note = receiverNote(d, sourceDrone?.id ?? null);
                  const can = usable(d) && d.id !== sourceDrone?.id;
                  return (
                    <li key={d.uuid} className={`${shareFlowCss["cfg-receiver"]}${can ? "" : ` ${shareFlowCss.off}`}`} data-testid={`receiver-${d.id}`}>
                      <label className={shareFlowCss["cfg-check"]}>
                        <input
                          type="checkbox"
                          checked={isTicked(d)}
                          disabled={!can}
                          aria-label={t("selectDrone", { name: nameOf(d) })}
                          onChange={() =>
                            setTicked((s) => {
                              const n = new Set(s);
                              if (n.has(d.id)) n.delete(d.id);
                              else n.add(d.id);
                              return n;
                            })
                          }
                        />
                        <span className={shareFlowCss["cfg-receiver-text"]}>
                          <span className={shareFlowCss["cfg-receiver-name"]}>
                            {nameOf(d)} <span className={`mono ${shareFlowCss["cfg-dim"]}`}>{d.id}</span>
                          </span>
                          <span className={`${shareFlowCss["cfg-receiver-note"]} ${shareFlowCss[note] ?? ""}`}>{noteText(t, note, equalName(d))}</span>
                        </span>
                      </label>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
          {!hasSource && (
            <div className={shareFlowCss["cfg-warning"]} role="alert">
              {t("noConfigSource")}
            </div>
          )}
        </>
      )}
    </Dialog>
  );
}

function noteText(t: ReturnType<typeof useT>, note: ReceiverNote, current: string): string {
  switch (note) {
    case "offline":
      return t("statusOffline");
    case "source":
      return t("cfgIsSource");
    case "locked":
      return t("configLocked");
    case "unavailable":
      return t("configUnavailable");
    case "current":
      return t("currently", { name: current });
    default:
      return t("configReading");
  }
}

/** Per receiver: what changes (setting, key, now → then), or why nothing is listed. */
export function ChangeList({ plans, nameOf }: { plans: ReceiverPlan<DroneRecord>[]; nameOf: (d: DroneRecord) => string }) {
  const t = useT();
  const nothing = plans.length > 0 && plans.every((p) => p.kind === "same");
  return (
    <div className={shareFlowCss["cfg-changes"]} data-testid="cfg-changes">
      {nothing && (
        <div className={shareFlowCss["cfg-warning"]} role="status">
          {t("cfgNothingToWrite")}
        </div>
      )}
      {plans.map((p) => (
        <section key={p.receiver.uuid} className={`${shareFlowCss["cfg-change-drone"]} ${shareFlowCss[p.kind] ?? ""}`} data-testid={`changes-${p.receiver.id}`}>
          <header>
            <span className={shareFlowCss["cfg-receiver-name"]}>
              {nameOf(p.receiver)} <span className={`mono ${shareFlowCss["cfg-dim"]}`}>{p.receiver.id}</span>
            </span>
            {p.kind === "changes" && <span className="pill amber">{p.changes.length === 1 ? t("cfgChangesOne") : t("cfgChanges", { n: p.changes.length })}</span>}
          </header>
          {p.kind === "same" && <p className="hint">{t("cfgNoChange")}</p>}
          {p.kind === "unread" && <p className="hint">{t("cfgUnread")}</p>}
          {p.kind === "changes" && (
            <table className={shareFlowCss["cfg-change-table"]}>
              <tbody>
                {p.changes.map((c) => {
                  const f = editorField(c.key);
                  return (
                    <tr key={c.key}>
                      <td>
                        <div className={shareFlowCss["cfg-change-name"]}>
                          <span>{f ? t(f.label) : c.key}</span>
                          {f && <code className={configEditorCss["cfg-key"]}>{c.key}</code>}
                        </div>
                      </td>
                      <td className={shareFlowCss["cfg-change-values"]}>
                        <span className={`mono${c.current === null ? ` ${shareFlowCss["cfg-dim"]}` : ""}`}>{c.current === null ? t("cfgNoValue") : c.current || "\u00a0"}</span>
                        <ArrowRight size={14} className={shareFlowCss["cfg-dim"]} />
                        <span className={`mono ${shareFlowCss["cfg-new"]}`}>{c.next}</span>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </section>
      ))}
    </div>
  );
}
