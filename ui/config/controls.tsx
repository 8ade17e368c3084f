// Small controls of the configuration dialogs: the on/off switch, the file drop zone and the
// chosen file's chip.

import { useEffect, useRef, useState } from "react";
import { FileText, Upload, X } from "lucide-react";
import { useT } from "../i18n";
import { accepts } from "./files";
import configEditorCss from "./ConfigEditor.module.css";

export function Switch({ on, onChange, label }: { on: boolean; onChange: (on: boolean) => void; label: string }) {
  return (
    <button type="button" role="switch" aria-checked={on} aria-label={label} className={`${configEditorCss["cfg-switch"]}${on ? ` ${configEditorCss.on}` : ""}`} onClick={() => onChange(!on)}>
      <span className={configEditorCss["cfg-switch-knob"]} />
    </button>
  );
}

/** A zone that takes one dropped or browsed file of the accepted types; another type says what it expects. */
export function FileDrop({ types, onFile, compact }: { types: readonly string[]; onFile: (file: File) => void; compact?: boolean }) {
  const t = useT();
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  const [wrong, setWrong] = useState(false);
  const take = (file: File | undefined) => {
    if (!file) return;
    if (!accepts(types, file.name)) {
      setWrong(true);
      return;
    }
    setWrong(false);
    onFile(file);
  };
  return (
    <div className={configEditorCss["cfg-drop-wrap"]}>
      <button
        type="button"
        className={`${configEditorCss["cfg-drop"]}${over ? ` ${configEditorCss.over}` : ""}${compact ? ` ${configEditorCss.compact}` : ""}`}
        onClick={() => input.current?.click()}
        onDragOver={(e) => {
          e.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          e.preventDefault();
          setOver(false);
          take(e.dataTransfer.files[0]);
        }}
      >
        <Upload size={16} />
        <span>{t("dropHere")}</span>
      </button>
      <input
        ref={input}
        type="file"
        hidden
        accept={types.join(",")}
        data-testid="cfg-file-input"
        onChange={(e) => {
          take(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
      {wrong && (
        <div className="hint error" role="alert">
          {t("badFileType", { list: types.join(", ") })}
        </div>
      )}
    </div>
  );
}

export function FileChip({ name, onRemove }: { name: string; onRemove: () => void }) {
  const t = useT();
  return (
    <div className={configEditorCss["cfg-file-chip"]}>
      <FileText size={16} />
      <span className={configEditorCss["cfg-file-name"]}>{name}</span>
      <button type="button" className={`btn ghost ${configEditorCss["cfg-file-remove"]}`} onClick={onRemove}>
        <X size={14} />
        {t("removeFile")}
      </button>
    </div>
  );
}

/** Whether the window is as narrow as the page's smallest layout step (460 px). */
export function useNarrow(): boolean {
  const query = "(max-width: 460px)";
  const get = () => typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(query).matches;
  const [narrow, setNarrow] = useState(get);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const m = window.matchMedia(query);
    const on = () => setNarrow(m.matches);
    m.addEventListener("change", on);
    return () => m.removeEventListener("change", on);
  }, []);
  return narrow;
}

/** What reading a file left out, or why it could not be read. */
export function FileNotes({ result }: { result: import("./files").FileValues }) {
  const t = useT();
  if (!result.ok) {
    const why = t(result.problem.key, result.problem.vars ?? {});
    return (
      <div className="hint error" role="alert">
        {t("cfgFileUnreadable", { why })}
      </div>
    );
  }
  return (
    <>
      {result.nameOnly && <div className="hint">{t("cfgFileNameOnly")}</div>}
      {result.unknown.length > 0 && <div className={`hint ${configEditorCss["cfg-note-warn"]}`}>{t("cfgFileUnknownKeys", { list: result.unknown.join(", ") })}</div>}
      {result.held.length > 0 && <div className="hint">{t("cfgFileHeldKeys", { list: result.held.join(", ") })}</div>}
    </>
  );
}
