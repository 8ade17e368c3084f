// The map view: base map, markers, trajectories, layer buttons, credits and the card slot.
// Loaded on demand (see LazyMapView): the map library stays out of the page's first paint.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Building2, CloudOff, Download, Satellite, Spline } from "lucide-react";
import "maplibre-gl/dist/maplibre-gl.css";
import { useLang, useT } from "../i18n";
import { prefs, usePrefs } from "../shell/prefs";
import { shownName, useDroneNames } from "../workspace/names";
import type { BaseMode } from "./baseWatch";
import { MapController, type MapElement, type ViewDrone } from "./controller";
import { markerDrones, trajectory } from "./geo";
import { CREDITS, mapOrigins } from "./styles";
import type { MapViewProps } from "./types";
import { OfflinePanel } from "./offline/OfflinePanel";
import { refreshAreas, useOfflineAreas } from "./offline/store";
// The frame is the placeholder's, so the map takes its place without a jump.
import frameCss from "./LazyMapView.module.css";
import s from "./MapView.module.css";

/** The same list as last time when it holds the same records: records are replaced, never changed. */
function useStableList<T>(list: readonly T[]): readonly T[] {
  const last = useRef(list);
  const prev = last.current;
  if (prev !== list && (prev.length !== list.length || list.some((x, i) => x !== prev[i]))) last.current = list;
  return last.current;
}

export default function MapView({ drones: given, selectedId, onSelect, height, controls = false, layers = false, card }: MapViewProps) {
  const t = useT();
  const drones = useStableList(given);
  const { basemap, resolved: theme, trails } = usePrefs();
  const names = useDroneNames();
  const box = useRef<MapElement>(null);
  const ctl = useRef<MapController | null>(null);
  const [mode, setMode] = useState<BaseMode>("loading");
  const select = useRef(onSelect);
  select.current = onSelect;
  const tRef = useRef(t);
  tRef.current = t;
  const lang = useLang();
  const { areas } = useOfflineAreas();
  const [offlineArea, setOfflineArea] = useState<string | null>(null);
  const [panel, setPanel] = useState(false);
  const controller = useCallback(() => ctl.current, []);

  // The markers change only with the drones, the names or the selection.
  const shown = useMemo<ViewDrone[]>(
    () =>
      markerDrones(drones).map((d) => ({
        id: d.id,
        name: shownName(names, d),
        online: d.status === "online",
        lat: d.lat,
        lng: d.lng,
        trail: trajectory(d),
      })),
    [drones, names],
  );

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const c = new MapController(el, {
      controls,
      labels: { map: tRef.current("map"), zoomIn: tRef.current("zoomIn"), zoomOut: tRef.current("zoomOut") },
      basemap: prefs.get().basemap,
      theme: prefs.get().resolved,
      origins: mapOrigins(),
      onSelect: (id) => select.current(id),
      onMode: setMode,
      onOfflineView: (a) => setOfflineArea(a ? a.name : null),
    });
    ctl.current = c;
    return () => {
      ctl.current = null;
      c.destroy();
    };
  }, [controls]);

  useEffect(() => {
    void refreshAreas();
  }, []);
  useEffect(() => ctl.current?.setAreas(areas), [areas, controls]);
  useEffect(() => ctl.current?.setBase(basemap, theme), [basemap, theme]);
  useEffect(() => ctl.current?.setTrails(trails), [trails]);
  useEffect(() => ctl.current?.setLabels({ map: tRef.current("map"), zoomIn: tRef.current("zoomIn"), zoomOut: tRef.current("zoomOut") }), [lang]);
  useEffect(() => ctl.current?.setDrones(shown, selectedId), [shown, selectedId, controls]);

  return (
    <div className={`${frameCss["map-view"]} ${s["map-view"]}`} style={{ height }}>
      <div ref={box} className="map-box" />
      {layers && (
        <div className="map-layers">
          <button
            type="button"
            className={`${s["map-chip"]}${trails ? ` ${s.on}` : ""}`}
            aria-pressed={trails}
            aria-label={t("showTrails")}
            title={t("showTrails")}
            onClick={() => prefs.setTrails(!trails)}>
            <Spline size={14} aria-hidden />
            <span>{t("showTrails")}</span>
          </button>
          <button
            type="button"
            className={`${s["map-chip"]}${panel ? ` ${s.on}` : ""}`}
            aria-pressed={panel}
            aria-label={t("offlineAreas")}
            title={t("offlineAreas")}
            onClick={() => setPanel(!panel)}>
            <Download size={14} aria-hidden />
            <span>{t("offlineAreas")}</span>
          </button>
          <div className={s["map-seg"]} role="group" aria-label={t("basemap")}>
            <button
              type="button"
              className={basemap === "city" ? s.on : ""}
              aria-pressed={basemap === "city"}
              aria-label={t("basemapCity")}
              title={t("basemapCity")}
              onClick={() => prefs.setBasemap("city")}
            >
              <Building2 size={14} aria-hidden />
              <span>{t("basemapCity")}</span>
            </button>
            <button
              type="button"
              className={basemap === "satellite" ? s.on : ""}
              aria-pressed={basemap === "satellite"}
              aria-label={t("basemapSatellite")}
              title={t("basemapSatellite")}
              onClick={() => prefs.setBasemap("satellite")}
            >
              <Satellite size={14} aria-hidden />
              <span>{t("basemapSatellite")}</span>
            </button>
          </div>
        </div>
      )}
      {shown.length === 0 && <div className={s["map-hint"]}>{t("mapNoPositions")}</div>}
      {card && !panel && <div className={s["map-card-slot"]}>{card}</div>}
      {layers && panel && <OfflinePanel controller={controller} onClose={() => setPanel(false)} />}
      <div className={s["map-credits"]}>
        {mode === "offline" ? (
          <span className={s["map-offline"]} role="status">
            <CloudOff size={12} aria-hidden />
            {offlineArea ? t("mapOfflineSaved", { name: offlineArea }) : t("mapOffline")}
          </span>
        ) : (
          CREDITS[basemap].map((c) =>
            c.href ? (
              <a key={c.text} href={c.href} target="_blank" rel="noopener noreferrer">
                {c.text}
              </a>
            ) : (
              <span key={c.text}>{c.text}</span>
            ),
          )
        )}
      </div>
    </div>
  );
}
