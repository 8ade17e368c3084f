// The map page's panel of offline areas: save the area in view down to a chosen zoom (count
// and size first, refused over the limits), follow the save, and manage what is saved.

import { useEffect, useMemo, useState } from "react";
import { Download, MapPinned, Pause, Pencil, Play, Trash2, X } from "lucide-react";
import { useLang, useT } from "../../i18n";
import type { SavedArea } from "../../lib/contract";
import type { MapController } from "../controller";
import { areaOf } from "./areaStyle";
import { DEEPEST_ZOOM, MAX_BYTES, MAX_FILES, estimate, type Area } from "./plan";
import { cancelSave, deleteArea, discardUnfinished, dismissJob, pauseSave, renameArea, resumeArea, saveArea, useOfflineAreas } from "./store";
import s from "./OfflinePanel.module.css";

type Locale = "en" | "uk";

export function formatBytes(bytes: number, locale: Locale): string {
  const units = ["byte", "kilobyte", "megabyte", "gigabyte"] as const;
  let v = bytes;
  let i = 0;
  while (v >= 1000 && i < units.length - 1) {
    v /= 1000;
    i++;
  }
  return new Intl.NumberFormat(locale, { style: "unit", unit: units[i], unitDisplay: "short", maximumFractionDigits: v < 10 && i > 0 ? 1 : 0 }).format(v);
}

export function formatDuration(seconds: number, locale: Locale): string {
  const minutes = seconds / 60;
  if (minutes < 1) return new Intl.NumberFormat(locale, { style: "unit", unit: "second", unitDisplay: "short" }).format(Math.max(1, Math.round(seconds)));
  if (minutes < 90) return new Intl.NumberFormat(locale, { style: "unit", unit: "minute", unitDisplay: "short" }).format(Math.round(minutes));
  return new Intl.NumberFormat(locale, { style: "unit", unit: "hour", unitDisplay: "short", maximumFractionDigits: 1 }).format(minutes / 60);
}

const formatCount = (n: number, locale: Locale) => new Intl.NumberFormat(locale).format(n);
const formatDate = (iso: string, locale: Locale) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : new Intl.DateTimeFormat(locale, { dateStyle: "medium" }).format(d);
};

function useView(controller: () => MapController | null): { area: Area; zoom: number } | null {
  const [view, setView] = useState(() => controller()?.view() ?? null);
  useEffect(() => {
    const c = controller();
    if (!c) return;
    const on = () => setView(c.view());
    c.map.on("moveend", on);
    on();
    return () => {
      c.map.off("moveend", on);
    };
  }, [controller]);
  return view;
}

export function OfflinePanel({ controller, onClose }: { controller: () => MapController | null; onClose(): void }) {
  const t = useT();
  const locale: Locale = useLang() === "UA" ? "uk" : "en";
  const { areas, unfinished, job, noBackend } = useOfflineAreas();
  const view = useView(controller);
  const shallowest = Math.max(1, Math.min(DEEPEST_ZOOM, Math.floor(view?.zoom ?? 10)));
  const [deepest, setDeepest] = useState<number | null>(null);
  const maxZoom = Math.max(shallowest, Math.min(DEEPEST_ZOOM, deepest ?? shallowest + 3));
  const [name, setName] = useState("");
  const est = useMemo(() => (view ? estimate({ area: view.area, maxZoom }) : null), [view, maxZoom]);

  // The saved areas' outlines while the panel is open.
  useEffect(() => {
    controller()?.setOutlines(areas.map(areaOf));
    return () => controller()?.setOutlines([]);
  }, [areas, controller]);

  const refusal =
    !est || est.refusal === "empty"
      ? t("offlineEmpty")
      : est.refusal === "files"
        ? t("offlineTooMany", { max: formatCount(MAX_FILES, locale) })
        : est.refusal === "bytes"
          ? t("offlineTooBig", { max: formatBytes(MAX_BYTES, locale) })
          : null;

  const start = () => {
    if (!view || !est || est.refusal) return;
    const chosen = name.trim() || t("offlineNameDefault", { date: new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" }).format(new Date()) });
    saveArea({ name: chosen, area: view.area, streetMaxZoom: est.streetMaxZoom, imageryMaxZoom: est.imageryMaxZoom });
    setName("");
  };

  return (
    <section className={`${s["offline-panel"]} card`} aria-label={t("offlineAreas")}>
      <header className={s["offline-head"]}>
        <Download size={16} aria-hidden />
        <h2>{t("offlineAreas")}</h2>
        <button type="button" className="icon-btn" aria-label={t("offlineClose")} title={t("offlineClose")} onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </header>

      {noBackend ? (
        <p className="hint">{t("offlineNoBridge")}</p>
      ) : (
        <>
          <div className={s["offline-section"]}>
            <h3>{t("offlineSaveTitle")}</h3>
            <p className="hint">{t("offlineSaveSub")}</p>
            <div className={s["offline-row"]}>
              <label className={`field ${s["offline-name"]}`}>
                <span>{t("offlineName")}</span>
                <input className="input" value={name} maxLength={80} placeholder={t("offlineName")} onChange={(e) => setName(e.target.value)} />
              </label>
              <label className={`field ${s["offline-zoom"]}`}>
                <span>{t("offlineDeepest")}</span>
                <select className="input" value={maxZoom} onChange={(e) => setDeepest(Number(e.target.value))}>
                  {Array.from({ length: DEEPEST_ZOOM - shallowest + 1 }, (_, i) => shallowest + i).map((z) => (
                    <option key={z} value={z}>
                      {z}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            {est && est.refusal !== "empty" && (
              <p className={s["offline-estimate"]} data-files={est.files}>
                {t("offlineEstimate", { tiles: formatCount(est.files, locale), size: formatBytes(est.bytes, locale) })}
              </p>
            )}
            {refusal && (
              <p className={s["offline-refusal"]} role="alert">
                {refusal}
              </p>
            )}
            <button type="button" className="btn primary" disabled={!!refusal || !!job?.running} onClick={start}>
              <Download size={14} aria-hidden />
              {t("offlineSave")}
            </button>
          </div>

          {job && <JobView locale={locale} />}

          <div className={s["offline-section"]}>
            <h3>{t("offlineSaved")}</h3>
            {areas.length === 0 && <p className="hint">{t("offlineNone")}</p>}
            <ul className={s["offline-list"]} aria-label={t("offlineSaved")}>
              {areas.map((a) => (
                <AreaRow key={a.id} area={a} locale={locale} onShow={() => controller()?.fitArea(areaOf(a))} />
              ))}
            </ul>
          </div>

          {unfinished.length > 0 && (
            <div className={s["offline-section"]}>
              <h3>{t("offlineUnfinished")}</h3>
              <ul className={s["offline-list"]} aria-label={t("offlineUnfinished")}>
                {unfinished.map((a) => (
                  <li key={a.id} className={s["offline-item"]}>
                    <div className={s["offline-item-text"]}>
                      <span className={s["offline-item-name"]}>{a.name}</span>
                      <span className="hint">{t("offlineUnfinishedLine", { done: formatCount(a.stored, locale), total: formatCount(a.planned, locale) })}</span>
                    </div>
                    <button type="button" className="btn small" disabled={!!job?.running} onClick={() => resumeArea(a)}>
                      <Play size={13} aria-hidden />
                      {t("offlineResume")}
                    </button>
                    <button type="button" className="btn small ghost" disabled={!!job?.running} onClick={() => void discardUnfinished(a.id)}>
                      {t("offlineDiscard")}
                    </button>
                  </li>
                ))}
              </ul>
            </div>
          )}
        </>
      )}
    </section>
  );
}

function JobView({ locale }: { locale: Locale }) {
  const t = useT();
  const { job } = useOfflineAreas();
  if (!job) return null;
  const p = job.progress;
  const pct = p.total ? Math.round((p.done / p.total) * 100) : 0;
  const finished = !job.running && !job.error;
  return (
    <div className={`${s["offline-section"]} ${s["offline-job"]}`} data-state={job.error ? "failed" : job.running ? "running" : "done"}>
      <h3>{finished ? t("offlineDone", { name: job.name }) : t("offlineSaving", { name: job.name })}</h3>
      <div className={s["offline-bar"]} role="progressbar" aria-label={t("offlineSaving", { name: job.name })} aria-valuemin={0} aria-valuemax={p.total} aria-valuenow={p.done}>
        <span style={{ width: `${pct}%` }} />
      </div>
      <p className={s["offline-progress"]}>
        {t("offlineProgress", { done: formatCount(p.done, locale), total: formatCount(p.total, locale), size: formatBytes(p.bytes, locale) })}
        {job.running && p.secondsLeft !== null && <> · {t("offlineTimeLeft", { time: formatDuration(p.secondsLeft, locale) })}</>}
      </p>
      {p.waiting && job.running && <p className="hint">{t("offlineWaiting")}</p>}
      {job.error && (
        <p className={s["offline-refusal"]} role="alert">
          {t("offlineFailed", { reason: job.error })}
        </p>
      )}
      <div className={s["offline-actions"]}>
        {job.running ? (
          <>
            <button type="button" className="btn small" onClick={() => void pauseSave()}>
              <Pause size={13} aria-hidden />
              {t("offlinePause")}
            </button>
            <button type="button" className="btn small ghost" onClick={() => void cancelSave()}>
              {t("offlineCancel")}
            </button>
          </>
        ) : (
          <button type="button" className="btn small ghost" onClick={dismissJob}>
            {t("offlineClose")}
          </button>
        )}
      </div>
    </div>
  );
}

function AreaRow({ area, locale, onShow }: { area: SavedArea; locale: Locale; onShow(): void }) {
  const t = useT();
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [text, setText] = useState(area.name);
  const commit = () => {
    setEditing(false);
    if (text.trim() && text.trim() !== area.name) void renameArea(area.id, text.trim());
    else setText(area.name);
  };
  return (
    <li className={s["offline-item"]} data-area={area.id}>
      <div className={s["offline-item-text"]}>
        {editing ? (
          <input
            className="input"
            aria-label={t("offlineName")}
            value={text}
            autoFocus
            maxLength={80}
            onChange={(e) => setText(e.target.value)}
            onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === "Enter") commit();
              if (e.key === "Escape") {
                setText(area.name);
                setEditing(false);
              }
            }}
          />
        ) : (
          <span className={s["offline-item-name"]}>{area.name}</span>
        )}
        <span className="hint">{t("offlineAreaLine", { size: formatBytes(area.bytes, locale), date: formatDate(area.created, locale), zoom: area.max_zoom })}</span>
        {confirming && (
          <span className="offline-confirm">
            {t("offlineDeleteConfirm", { name: area.name })}
            <button type="button" className="btn small danger" onClick={() => void deleteArea(area.id)}>
              {t("offlineDelete")}
            </button>
            <button type="button" className="btn small ghost" onClick={() => setConfirming(false)}>
              {t("offlineCancel")}
            </button>
          </span>
        )}
      </div>
      <button type="button" className="icon-btn" aria-label={t("offlineShow")} title={t("offlineShow")} onClick={onShow}>
        <MapPinned size={15} aria-hidden />
      </button>
      <button type="button" className="icon-btn" aria-label={t("offlineRename")} title={t("offlineRename")} onClick={() => setEditing(true)}>
        <Pencil size={15} aria-hidden />
      </button>
      <button type="button" className="icon-btn" aria-label={t("offlineDelete")} title={t("offlineDelete")} onClick={() => setConfirming(true)}>
        <Trash2 size={15} aria-hidden />
      </button>
    </li>
  );
}
