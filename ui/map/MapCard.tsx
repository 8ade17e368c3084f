// The card of the drone selected on the map: name, status, battery, altitude, speed, its
// connections, its position and its modules, with "Manage" to open everything else.

import { X } from "lucide-react";
import { useT } from "../i18n";
import { relativeTime } from "../lib/format";
import type { ConnectionKind, DroneRecord } from "../model/types";
import { Copyable } from "../shell/Copyable";
import { shownName, useDroneNames } from "../workspace/names";
import { ConnectionChips, DroneIcon, DroneName, ModuleBadges, StatusPill } from "../fleet/parts";
import { moduleInfo } from "../fleet/flags";
import { reading } from "../fleet/view";
import { cardPosition, meterTone } from "./card";
import s from "./MapCard.module.css";

export interface MapCardProps {
  drone: DroneRecord;
  onClose(): void;
  onManage(): void;
  /** Pins a route for the drone on the page that shows the card. */
  onRoute?(kind: ConnectionKind): void;
}

export function MapCard({ drone: d, onClose, onManage, onRoute }: MapCardProps) {
  const t = useT();
  const names = useDroneNames();
  const position = cardPosition(d);
  const pct = Math.max(0, Math.min(100, d.battery ?? 0));
  return (
    <article className="map-card card" aria-label={shownName(names, d)} data-drone={d.id}>
      <header className={s["map-card-head"]}>
        <span className={s["map-card-icon"]}>
          <DroneIcon size={16} />
        </span>
        <DroneName uuid={d.uuid} name={shownName(names, d)} className={s["map-card-name"]} />
        <button type="button" className={`icon-btn ${s["map-card-close"]}`} aria-label="Close" onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </header>
      <div className={s["map-card-status"]}>
        <StatusPill drone={d} />
        <span className="muted small">{relativeTime(t, d.lastSeenMin * 60_000)}</span>
      </div>
      <dl className={s["map-card-stats"]}>
        <div>
          <dt>{t("colBattery")}</dt>
          <dd className={s["map-card-battery"]}>
            <span className={`${s["map-meter"]} ${s[`tone-${meterTone(d.battery)}`] ?? ""}`} aria-hidden>
              <span style={{ width: `${pct}%` }} />
            </span>
            <span className="mono">{d.battery === null ? "—" : Math.round(d.battery)}%</span>
          </dd>
        </div>
        <div>
          <dt>{t("altitude")}</dt>
          <dd className="mono">
            {reading(d.altitudeM)} {t("unitM")}
          </dd>
        </div>
        <div>
          <dt>{t("speed")}</dt>
          <dd className="mono">
            {reading(d.speedMs)} {t("unitMs")}
          </dd>
        </div>
      </dl>
      <div className={s["map-card-links"]}>
        <span className={s["map-card-label"]}>{t("colConnections")}</span>
        <ConnectionChips drone={d} onPick={onRoute} />
      </div>
      <div className={s["map-card-position"]}>
        {position.source && <span className={s["map-card-source"]}>{position.source === "wendra" ? moduleInfo("wendra").name : t("gpsPrediction")}</span>}
        <Copyable value={position.text} what={t("copyCoordinates")} />
      </div>
      <footer className={s["map-card-tools"]}>
        <ModuleBadges drone={d} />
        <button type="button" className="btn primary small" onClick={onManage}>
          {t("manageDrone")}
        </button>
      </footer>
    </article>
  );
}
