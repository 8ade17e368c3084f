// Pieces the table and the drawer share: connection chips, flag tags, module badges, the
// battery, the status pill and the drone's name that renames in place.

import { memo, useState, type KeyboardEvent, type ReactNode } from "react";
import { Cable, Eye, Gauge, Globe, Loader2, Lock, Navigation, Package, Plane, Puzzle, Satellite, Wifi } from "lucide-react";
import { useT, type T } from "../i18n";
import { droneBase, invoke, openInThisBrowser, opensLinksItself } from "../lib/bridge";
import { relativeTime } from "../lib/format";
import type { Connection, ConnectionKind, DroneRecord } from "../model/types";

/** A connection as a view draws it: its latency is not shown. */
export type ShownConnection = Omit<Connection, "latencyMs">;
/** What the chips, badges and module links read of a drone. */
type Routes = Pick<DroneRecord, "access"> & { connections: readonly ShownConnection[] };
import { toast } from "../shell/Toast";
import { droneNames } from "../workspace/names";
import { valuesAgeText } from "./age";
import { batteryTone, missingBatteryText, moduleInfo, type Flag } from "./flags";
import { setRoute } from "./pageState";
import { chooseRoute, hostForPort } from "./records";
import { chipAddress, chipTooltip, KIND_TEXT } from "./view";
import s from "./parts.module.css";

export function KindIcon({ kind, size = 13 }: { kind: ConnectionKind; size?: number }) {
  const Icon = kind === "ethernet" ? Cable : kind === "wifi" ? Wifi : kind === "public" ? Globe : Satellite;
  return <Icon size={size} aria-hidden />;
}

export function ModuleIcon({ id, size = 13 }: { id: string; size?: number }) {
  const Icon = id === "corvel" ? Gauge : id === "wendra" ? Navigation : id === "hoxley" ? Package : id === "ludrin" ? Eye : Puzzle;
  return <Icon size={size} aria-hidden />;
}

export const DroneIcon = ({ size = 16 }: { size?: number }) => <Plane size={size} aria-hidden />;

const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();

/**
 * One chip per connection; the route in use is highlighted and a reachable chip pins its
 * kind: on the overview's page state, or through `onPick` for a page that keeps its own.
 */
export const ConnectionChips = memo(function ConnectionChips({ drone, onPick }: { drone: Routes & Pick<DroneRecord, "id">; onPick?: (kind: ConnectionKind) => void }) {
  const t = useT();
  const inUse = chooseRoute(drone, drone.access);
  return (
    <div className={s.chips} onClick={stop}>
      {drone.connections.map((c) => (
        <button
          key={c.kind}
          type="button"
          className={`chip${inUse?.kind === c.kind ? ` ${s["in-use"]}` : ""}${c.reachable ? "" : ` ${s.down}`}`}
          disabled={!c.reachable}
          aria-pressed={inUse?.kind === c.kind}
          title={chipTooltip(c, t(KIND_TEXT[c.kind]), t("statusOffline"))}
          onClick={() => (onPick ? onPick(c.kind) : setRoute(drone.id, c.kind))}
        >
          <KindIcon kind={c.kind} />
          <span className="mono">{chipAddress(c)}</span>
        </button>
      ))}
    </div>
  );
});

export function FlagTag({ flag }: { flag: Flag }) {
  const t = useT();
  if (flag.id === "lock") {
    return (
      <span className={`flag ${s[`flag-${flag.tone}`]}`} title={t("lockedValues")} data-flag={flag.id}>
        <Lock size={11} aria-hidden />
        {t(flag.text)}
      </span>
    );
  }
  return (
    <span className={`flag ${s[`flag-${flag.tone}`]}`} data-flag={flag.id}>
      {t(flag.text)}
    </span>
  );
}

/**
 * At most `limit` tags and "+N"; clicking (or Enter or Space) shows all, or fewer again. No
 * flag reads "All good", or "—" for a drone that is offline or has not answered yet (`quiet`).
 */
export function FlagTags({ flags, quiet, limit = 2 }: { flags: Flag[]; quiet: boolean; limit?: number }) {
  const t = useT();
  const [all, setAll] = useState(false);
  if (!flags.length) return quiet ? <span className="muted">—</span> : <span className={`flag ${s["flag-good"]}`}>{t("flagAllGood")}</span>;
  const shown = all ? flags : flags.slice(0, limit);
  const rest = flags.slice(limit);
  if (!rest.length) return <div className="flags">{shown.map((f) => <FlagTag key={f.id} flag={f} />)}</div>;
  const toggle = () => setAll((a) => !a);
  return (
    <div
      className={`flags ${s.toggles}`}
      role="button"
      tabIndex={0}
      aria-expanded={all}
      onClick={(e) => {
        stop(e);
        toggle();
      }}
      onKeyDown={(e) => {
        if (e.key !== "Enter" && e.key !== " ") return;
        e.preventDefault();
        stop(e);
        toggle();
      }}
    >
      {shown.map((f) => (
        <FlagTag key={f.id} flag={f} />
      ))}
      {!all && (
        <span className="flag flag-more" title={rest.map((f) => t(f.text)).join(" · ")}>
          +{rest.length}
        </span>
      )}
    </div>
  );
}

/** Opens a module's web page on the drone's route in use; a failure is told in a toast. */
export async function openModulePage(t: T, drone: Routes, port: number) {
  const c = chooseRoute(drone, drone.access);
  if (!c?.reachable) return;
  const at = `${hostForPort(c.address)}:${port}`;
  try {
    // In a browser the page opens the tab itself, through the bridge's relay; the window
    // hands the drone's address to the desktop's browser.
    if (opensLinksItself()) openInThisBrowser((await droneBase(c.address, port, "page")) + "/", t("tabBlocked"));
    else await invoke("open_module", { address: c.address, port });
  } catch (e) {
    toast(t("openFailed", { at, error: String(e) }));
  }
}

/** One button per module (at most `limit`, then "+N"), each opening the module's page. */
export function ModuleBadges({ drone, limit = 3 }: { drone: Routes & Pick<DroneRecord, "modules">; limit?: number }) {
  const t = useT();
  const route = chooseRoute(drone, drone.access);
  const shown = drone.modules.slice(0, limit);
  const rest = drone.modules.slice(limit);
  return (
    <div className={s["mod-badges"]} onClick={stop}>
      {shown.map((id) => {
        const m = moduleInfo(id);
        const at = m.port !== null && route?.reachable ? `${hostForPort(route.address)}:${m.port}` : null;
        return (
          <button
            key={id}
            type="button"
            className={`mod-badge ${s[`tone-${m.tone}`]}`}
            aria-label={m.name}
            disabled={!at}
            title={at ? `${m.name} — ${at}` : `${m.name} — ${t("noRoute")}`}
            onClick={() => m.port !== null && void openModulePage(t, drone, m.port)}
          >
            <ModuleIcon id={id} />
            <span>{m.name}</span>
          </button>
        );
      })}
      {rest.length > 0 && (
        <span className={`mod-badge ${s["tone-neutral"]} ${s.more}`} title={rest.map((id) => moduleInfo(id).name).join(" · ")} aria-label={t("moreModules", { n: rest.length })}>
          +{rest.length}
        </span>
      )}
    </div>
  );
}

/** "N%" with a bar in the battery's tone, or "—" with the reason as tooltip. */
export function Battery({ drone, long = false }: { drone: Pick<DroneRecord, "battery" | "packAttached" | "locked">; long?: boolean }) {
  const t = useT();
  if (drone.locked) {
    return (
      <span className={`muted ${s["battery-locked"]}`} title={t("lockedValues")}>
        <Lock size={13} aria-hidden />
        {long ? <span className="small">{t("lockedValues")}</span> : <span className="sr-only">{t("lockedValues")}</span>}
      </span>
    );
  }
  if (drone.battery === null) {
    const why = t(missingBatteryText(drone));
    if (long && drone.packAttached === false) return <span className="muted small">{why}</span>;
    return (
      <span className="muted" title={why}>
        —
      </span>
    );
  }
  const pct = Math.max(0, Math.min(100, drone.battery));
  return (
    <span className={`battery ${s[`tone-${batteryTone(drone.battery)}`]}`} data-tone={batteryTone(drone.battery)}>
      <span className="battery-pct mono">{Math.round(drone.battery)}%</span>
      <span className={s["battery-bar"]} aria-hidden>
        <span style={{ width: `${pct}%` }} />
      </span>
    </span>
  );
}

/**
 * The drone's status; `ago` adds how long an offline drone has been gone, `valuesAgeMs` how old
 * an online drone's values are (null while they are current).
 */
export function StatusPill({ drone, ago = false, valuesAgeMs = null }: { drone: Pick<DroneRecord, "status" | "lastSeenMin" | "restarting">; ago?: boolean; valuesAgeMs?: number | null }) {
  const t = useT();
  if (drone.restarting) {
    return (
      <span className="status-cell">
        <span className="pill amber" title={t("restartingWhy")} data-status="restarting">
          <Loader2 size={11} className="spin" aria-hidden />
          {t("restarting")}
        </span>
      </span>
    );
  }
  const online = drone.status === "online";
  return (
    <span className="status-cell">
      <span className={`pill ${online ? "green" : "neutral"}`} title={t(online ? "onlineWhy" : "offlineWhy")} data-status={drone.status}>
        <span className="dot" aria-hidden />
        {t(online ? "online" : "statusOffline")}
      </span>
      {ago && !online && <span className="muted small">{relativeTime(t, drone.lastSeenMin * 60_000)}</span>}
      {online && valuesAgeMs !== null && (
        <span className="muted small" title={t("valuesOldWhy")} data-values-age>
          {valuesAgeText(t, valuesAgeMs)}
        </span>
      )}
    </span>
  );
}

/** The drone's shown name; clicking turns it into a field (Enter or leaving saves, Escape cancels). */
export function DroneName({ uuid, name, className, children }: { uuid: string; name: string; className?: string; children?: ReactNode }) {
  const t = useT();
  const [editing, setEditing] = useState<string | null>(null);
  if (editing !== null) {
    const save = () => {
      droneNames.set(uuid, editing);
      setEditing(null);
    };
    const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
      stop(e);
      if (e.key === "Enter") save();
      else if (e.key === "Escape") {
        e.preventDefault();
        setEditing(null);
      }
    };
    return (
      <input
        className={`input ${s.rename} ${className ?? ""}`}
        aria-label={t("droneName")}
        autoFocus
        value={editing}
        maxLength={100}
        onChange={(e) => setEditing(e.target.value)}
        onKeyDown={onKey}
        onBlur={save}
        onClick={stop}
      />
    );
  }
  return (
    <button
      type="button"
      className={`name-btn ${className ?? ""}`}
      title={t("clickToRename")}
      onClick={(e) => {
        stop(e);
        setEditing(name);
      }}
    >
      {name}
      {children}
    </button>
  );
}
