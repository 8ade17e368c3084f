// The configuration editor: start from the defaults, a drone, a saved configuration or a file,
// change the settings group by group, and save it as a named configuration of the workspace.

import { useMemo, useState } from "react";
import { ChevronDown, Download, RotateCcw } from "lucide-react";
import { useT, type T } from "../i18n";
import { Dialog } from "../shell/Dialog";
import { Select, type SelectOption } from "../shell/Select";
import { toast } from "../shell/Toast";
import type { DroneRecord } from "../model/types";
import { errorText } from "../workspace/client";
import { shownName, useDroneNames } from "../workspace/names";
import { FileChip, FileDrop, FileNotes, Switch, useNarrow } from "./controls";
import { baseName, EDITOR_FILE_TYPES, exportJson, exportName, readSettingsFile, type FileValues } from "./files";
import { configs, useConfigs, type ConfigEntry } from "./store";
import { EDITOR_FIELDS, GROUPS, defaultValues, fieldsOf, type EditorField, type GroupId } from "../model/settings";
import { changedInGroup, filterSettings, formFrom, invalidFields, loadButton, parseTable, setTableCell, validValue, type Settings, type SourceRef } from "./values";
import { knownKeys, readValues, usedBy, usePageDrones } from "./fleetValues";
import s from "./ConfigEditor.module.css";

export interface ConfigEditorProps {
  config?: string;
  offerRemove?: boolean;
  drone?: string;
  onSaved?: (entry: ConfigEntry) => void;
  onRemoved?: (entry: ConfigEntry) => void;
  onClose: () => void;
}

interface ChosenFile {
  name: string;
  result: FileValues;
}

/** Drones a configuration can start from: online, running `corvel`, by name. */
function startDrones(drones: readonly DroneRecord[], names: Record<string, string>): DroneRecord[] {
  return drones
    .filter((d) => d.status === "online" && d.modules.includes("corvel"))
    .sort((a, b) => shownName(names, a).localeCompare(shownName(names, b)));
}

/** Saves a text as a downloaded file. */
export function download(name: string, text: string, type = "application/json") {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function ConfigEditor({ config, offerRemove, drone, onSaved, onRemoved, onClose }: ConfigEditorProps) {
  const t = useT();
  const narrow = useNarrow();
  const drones = usePageDrones();
  const names = useDroneNames();
  const { list } = useConfigs();
  const editing = config ? configs.find(config) ?? null : null;
  const initial: SourceRef = editing ? `config:${editing.id}` : drone ? `drone:${drone}` : "default";

  const droneOf = (uuid: string) => drones.find((d) => d.uuid === uuid);
  const startFrom = (ref: SourceRef, file: ChosenFile | null): Settings => {
    if (ref === "default") return defaultValues();
    if (ref.startsWith("config:")) return formFrom(configs.settingsOf(ref.slice(7)));
    if (ref.startsWith("drone:")) {
      const d = droneOf(ref.slice(6));
      return formFrom(d ? readValues(d) : null);
    }
    return formFrom(file?.result.ok ? file.result.values : null);
  };

  const labelOf = (ref: SourceRef, f: ChosenFile | null): string => {
    if (ref === "default") return t("fromDefaultsNote");
    if (ref.startsWith("config:")) return configs.find(ref.slice(7))?.name ?? "";
    if (ref.startsWith("drone:")) {
      const d = droneOf(ref.slice(6));
      return d ? `${shownName(names, d)} · ${d.id}` : "";
    }
    return f?.name ?? "";
  };

  const [name, setName] = useState(editing?.name ?? "");
  const [chosen, setChosen] = useState<SourceRef>(initial);
  const [file, setFile] = useState<ChosenFile | null>(null);
  const [loaded, setLoaded] = useState<SourceRef | null>(editing || drone ? initial : "default");
  const [loadedLabel, setLoadedLabel] = useState<string | null>(() => (initial === "default" ? null : labelOf(initial, null)));
  const [form, setForm] = useState<Settings>(() => startFrom(initial, null));
  const [open, setOpen] = useState<Set<GroupId>>(() => new Set(["camera"]));
  const [showInvalid, setShowInvalid] = useState(false);
  const [busy, setBusy] = useState(false);

  const candidates = startDrones(drones, names);
  const sourceOptions: SelectOption<SourceRef>[] = [
    { value: "default", label: t("defaultConfig") },
    ...candidates.map((d): SelectOption<SourceRef> => ({ value: `drone:${d.uuid}`, label: `${shownName(names, d)} · ${d.id}`, group: t("groupDrones") })),
    ...list.map((c): SelectOption<SourceRef> => ({ value: `config:${c.id}`, label: c.name, group: t("configurations") })),
  ];
  if (!sourceOptions.some((o) => o.value === chosen) && !chosen.startsWith("file:")) {
    sourceOptions.push({ value: chosen, label: labelOf(chosen, file) || t("nothingLoaded"), disabled: true });
  }

  const sourceValues = startFrom(chosen, file);
  const button = loadButton(chosen, loaded, form, sourceValues);
  const fileUnreadable = chosen.startsWith("file:") && file !== null && !file.result.ok;

  const load = () => {
    setForm(sourceValues);
    setLoaded(chosen);
    setLoadedLabel(chosen === "default" ? null : labelOf(chosen, file));
    setShowInvalid(false);
    if (chosen.startsWith("config:") && !name.trim()) {
      const c = configs.find(chosen.slice(7));
      if (c) setName(t("cfgCopyName", { name: c.name }));
    }
  };

  const known = useMemo(() => knownKeys(drones), [drones]);
  const chooseFile = async (f: File) => {
    const result = await readSettingsFile(f, known);
    const chosenFile = { name: f.name, result };
    setFile(chosenFile);
    setChosen(`file:${f.name}`);
    if (!name.trim()) setName(baseName(f.name));
  };
  const removeFile = () => {
    setFile(null);
    setChosen(initial.startsWith("file:") ? "default" : initial);
  };

  const setValue = (key: string, value: string) => setForm((f) => ({ ...f, [key]: value }));
  const invalid = invalidFields(form);
  const usedCount = editing ? usedBy(editing.id, drones).length : 0;

  const save = async () => {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    if (invalid.length) {
      setShowInvalid(true);
      setOpen((o) => new Set([...o, ...invalid.map((f) => f.group)]));
      return;
    }
    const changedSource = !editing || loaded !== initial;
    const loadedDrone = loaded?.startsWith("drone:") ? droneOf(loaded.slice(6)) : undefined;
    const entry: Omit<ConfigEntry, "id"> = {
      name: trimmed,
      note: editing?.note,
      source: changedSource ? sourceName(t, loaded, loadedDrone, labelOf) : editing?.source,
      from: changedSource ? (loaded?.startsWith("drone:") ? "drone" : "file") : editing?.from,
      saved: Date.now(),
      values: EDITOR_FIELDS.length,
      camera: form["camera.profile"] ?? "",
      usedBy: editing?.usedBy ?? [],
    };
    const values = filterSettings(form);
    if (!configs.canSave()) {
      toast(t("noWorkspaceYet"));
      return;
    }
    setBusy(true);
    const pending = editing ? configs.update(editing.id, entry, values) : configs.add(entry, values);
    // The list shows the change at once; the service's answer follows.
    const shown = editing ? configs.find(editing.id) : configs.snapshot().list.at(-1);
    onClose();
    toast(t("configSaved", { name: trimmed }));
    if (shown) onSaved?.(shown);
    try {
      await pending;
    } catch (e) {
      toast(errorText(t, e));
    }
  };

  const remove = async () => {
    if (!editing) return;
    onClose();
    toast(t("configRemoved", { name: editing.name }));
    onRemoved?.(editing);
    try {
      await configs.remove(editing.id);
    } catch (e) {
      toast(errorText(t, e));
    }
  };

  const saveLabel = narrow ? t("save") : editing ? t("saveChanges") : t("saveConfig");
  const footer = (
    <>
      {editing && (
        <div className={s["cfg-foot-left"]}>
          {offerRemove && (
            <button type="button" className={`btn ghost ${s["cfg-danger-text"]}`} title={t("removeConfig")} onClick={() => void remove()}>
              {t("verbRemove")}
            </button>
          )}
          <button
            type="button"
            className="btn ghost"
            title={t("cfgExportHint")}
            onClick={() => download(exportName(editing.name), exportJson(configs.settingsOf(editing.id)))}
          >
            <Download size={16} />
            {t("cfgExport")}
          </button>
        </div>
      )}
      <button type="button" className="btn" onClick={onClose}>
        {t("cancel")}
      </button>
      <button type="button" className="btn primary" data-testid="cfg-save" disabled={!name.trim() || busy} onClick={() => void save()}>
        {saveLabel}
      </button>
    </>
  );

  return (
    <Dialog
      size="roomy"
      className={s["cfg-editor"]}
      title={editing ? t("editConfig") : t("cfgSaveTitle")}
      subtitle={editing ? t("editConfigSub", { n: usedCount }) : t("newConfigSub")}
      onClose={onClose}
      footer={footer}
    >
      <div className={s["cfg-start"]}>
        <div className={`field ${s["cfg-start-field"]}`}>
          <span className="field-label">{t("configFrom")}</span>
          {chosen.startsWith("file:") && file ? (
            <FileChip name={file.name} onRemove={removeFile} />
          ) : (
            <Select label={t("configFrom")} value={chosen} options={sourceOptions} onChange={setChosen} />
          )}
        </div>
        <FileDrop types={EDITOR_FILE_TYPES} onFile={(f) => void chooseFile(f)} compact />
      </div>
      {chosen.startsWith("file:") && file && <FileNotes result={file.result} />}
      <div className={s["cfg-load-row"]}>
        <button type="button" className="btn" data-testid="cfg-load" disabled={!button.enabled || fileUnreadable} onClick={load}>
          <RotateCcw size={15} />
          {t(button.label)}
        </button>
      </div>

      <div className="field">
        <label htmlFor="cfg-name">{t("colConfigName")}</label>
        <input
          id="cfg-name"
          className="input"
          value={name}
          placeholder={t("cfgNamePlaceholder")}
          maxLength={100}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && void save()}
        />
        <span className="hint">{t("newConfigHint")}</span>
      </div>

      <div className={s["cfg-settings-head"]}>
        <h3>{t("settings")}</h3>
        <span className="hint">{loadedLabel ? t("readFrom", { source: loadedLabel }) : t("fromDefaultsNote")}</span>
      </div>
      {showInvalid && invalid.length > 0 && (
        <div className="hint error" role="alert">
          {t("cfgFixValues", { list: invalid.map((f) => t(f.label)).join(", ") })}
        </div>
      )}
      <div className={s["cfg-groups"]}>
        {GROUPS.map((g) => {
          const fields = fieldsOf(g.id);
          const changed = changedInGroup(g.id, form);
          const isOpen = open.has(g.id);
          return (
            <section key={g.id} className={`${s["cfg-group"]}${isOpen ? ` ${s.open}` : ""}`}>
              <button
                type="button"
                className={s["cfg-group-head"]}
                aria-expanded={isOpen}
                onClick={() =>
                  setOpen((o) => {
                    const n = new Set(o);
                    if (n.has(g.id)) n.delete(g.id);
                    else n.add(g.id);
                    return n;
                  })
                }
              >
                <span className={s["cfg-group-name"]}>{t(g.label)}</span>
                <span className={s["cfg-group-count"]}>{t("nSettings", { n: fields.length })}</span>
                {changed > 0 && <span className="pill amber">{t("nChanged", { n: changed })}</span>}
                <ChevronDown size={16} className={s["cfg-chevron"]} />
              </button>
              {isOpen && (
                <div className={s["cfg-rows"]}>
                  {fields.map((f) => (
                    <FieldRow key={f.key} field={f} value={form[f.key] ?? f.default} onChange={(v) => setValue(f.key, v)} flag={showInvalid} />
                  ))}
                </div>
              )}
            </section>
          );
        })}
      </div>
    </Dialog>
  );
}

/** What a saved entry says it came from: a drone's short id, else the source's label. */
function sourceName(t: T, loaded: SourceRef | null, d: DroneRecord | undefined, labelOf: (r: SourceRef, f: null) => string): string {
  if (!loaded || loaded === "default") return t("defaultConfig");
  if (loaded.startsWith("drone:")) return d?.id ?? "";
  if (loaded.startsWith("file:")) return loaded.slice(5);
  return labelOf(loaded, null);
}

function FieldRow({ field, value, onChange, flag }: { field: EditorField; value: string; onChange: (v: string) => void; flag: boolean }) {
  const t = useT();
  const label = t(field.label);
  const bad = flag && !validValue(field, value);
  const c = field.control;
  let control: React.ReactNode;
  switch (c.type) {
    case "onoff":
      control = <Switch on={value === "1"} label={label} onChange={(on) => onChange(on ? "1" : "0")} />;
      break;
    case "select": {
      const options: SelectOption<string>[] = c.choices.map((ch) => ({ value: ch.value, label: ch.label ? t(ch.label) : ch.value }));
      // A value the drone holds outside the known choices stays choosable as it is.
      if (!options.some((o) => o.value === value)) options.push({ value, label: value || "—" });
      control = <Select label={label} value={value} options={options} onChange={onChange} className={s["cfg-select"]} />;
      break;
    }
    case "table":
      control = <TableField columns={[t(c.columns[0]), t(c.columns[1])]} label={label} value={value} onChange={onChange} bad={bad} />;
      break;
    default:
      control = (
        <span className={s["cfg-input-unit"]}>
          <input
            className={`input ${s["cfg-input"]}${bad ? ` ${s.invalid}` : ""}`}
            aria-label={label}
            aria-invalid={bad || undefined}
            inputMode={c.type === "number" ? "decimal" : undefined}
            value={value}
            onChange={(e) => onChange(e.target.value)}
          />
          {c.type === "number" && c.unit && <span className={s["cfg-unit"]}>{t(c.unit)}</span>}
        </span>
      );
  }
  return (
    <div className={`${s["cfg-row"]}${c.type === s.table ? ` ${s.table}` : ""}`}>
      <div className={s["cfg-row-label"]}>
        <span>{label}</span>
        <code className={s["cfg-key"]}>{field.key}</code>
      </div>
      <div className={s["cfg-row-control"]}>{control}</div>
    </div>
  );
}

/** Pairs of height and speed; editing a cell writes the whole text again. */
function TableField({ columns, label, value, onChange, bad }: { columns: [string, string]; label: string; value: string; onChange: (v: string) => void; bad: boolean }) {
  const rows = parseTable(value);
  return (
    <div className={`${s["cfg-table"]}${bad ? ` ${s.invalid}` : ""}`} role="group" aria-label={label}>
      <span className={s["cfg-table-head"]}>{columns[0]}</span>
      <span className={s["cfg-table-head"]}>{columns[1]}</span>
      {rows.map(([a, b], i) => (
        <TableRowCells key={i} i={i} a={a} b={b} columns={columns} onCell={(col, v) => onChange(setTableCell(value, i, col, v))} />
      ))}
    </div>
  );
}

function TableRowCells({ i, a, b, columns, onCell }: { i: number; a: string; b: string; columns: [string, string]; onCell: (col: 0 | 1, v: string) => void }) {
  return (
    <>
      <input className={`input ${s["cfg-cell"]}`} inputMode="decimal" aria-label={`${columns[0]} ${i + 1}`} value={a} onChange={(e) => onCell(0, e.target.value)} />
      <input className={`input ${s["cfg-cell"]}`} inputMode="decimal" aria-label={`${columns[1]} ${i + 1}`} value={b} onChange={(e) => onCell(1, e.target.value)} />
    </>
  );
}
