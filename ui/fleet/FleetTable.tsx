// The fleet table. Each row is drawn from a small view of what it shows, and a row whose view
// did not change is not drawn again, however often its record is replaced.

import { memo, type KeyboardEvent } from "react";
import { Camera, Globe, HardDrive, Loader2, Package, Power, RotateCcw, Share2, Trash2 } from "lucide-react";
import { useLang, useT } from "../i18n";
import type { OperationName } from "../lib/contract";
import type { DroneRecord } from "../model/types";
import { RowMenu, type MenuEntry } from "../shell/Menu";
import { droneFlags, pendingUpdate, type Flag, type UpdateFacts } from "./flags";
import { flowAvailable, openFlow, type FlowKind } from "./flows";
import { openDrawer, toggleSelected } from "./pageState";
import { ClaimedMark } from "../install/Claim";
import { InstallCell } from "../install/Progress";
import { Battery, ConnectionChips, DroneIcon, DroneName, FlagTags, ModuleBadges, StatusPill } from "./parts";
import { chooseRoute } from "./records";
import { droneSubline, removableFromRow } from "./view";
import "./FleetTable.css";

export interface RowView {
  drone: DroneRecord;
  name: string;
  subline: ReturnType<typeof droneSubline>;
  flags: Flag[];
  pending: boolean;
  selected: boolean;
  /** How old the drone's values are once they are old; null while they are current. */
  valuesAge: number | null;
  /** Everything the row shows, as one text: rows compare by it. */
  sig: string;
}

/** The row's view of a drone. */
export function rowView(drone: DroneRecord, name: string, facts: UpdateFacts, selected: boolean, valuesAge: number | null = null): RowView {
  const subline = droneSubline(drone, facts.installed[drone.uuid.toLowerCase()]?.build);
  const flags = droneFlags(drone);
  const pending = pendingUpdate(drone, facts);
  const route = chooseRoute(drone, drone.access);
  const sig = JSON.stringify([
    name,
    subline,
    flags.map((f) => f.id),
    pending,
    selected,
    drone.status,
    drone.unpolled,
    drone.status === "offline" ? drone.lastSeenMin : 0,
    drone.modules,
    drone.connections.map((c) => [c.kind, c.address, c.reachable, c.iface ?? ""]),
    route?.kind ?? null,
    route?.reachable ?? false,
    drone.battery === null ? null : Math.round(drone.battery),
    drone.packAttached ?? null,
    drone.camera,
    drone.locked ?? false,
    drone.restarting ?? false,
    drone.pubAddr,
    drone.sdLocked,
    valuesAge === null ? null : Math.floor(valuesAge / 1000),
  ]);
  return { drone, name, subline, flags, pending, selected, valuesAge, sig };
}

function open(kind: FlowKind, flow: Parameters<typeof openFlow>[0]) {
  if (flowAvailable(kind)) openFlow(flow);
}

type MenuItem = Extract<MenuEntry, { onSelect: () => void }>;

/** A menu item that opens a flow: disabled with a tooltip while no view draws that kind. */
export function flowItem(t: ReturnType<typeof useT>, kind: FlowKind, entry: MenuItem): MenuEntry {
  if (flowAvailable(kind)) return entry;
  return { ...entry, disabled: true, tooltip: t("notAvailable") };
}

/** The row menu of one drone. */
export function rowMenu(t: ReturnType<typeof useT>, d: DroneRecord): MenuEntry[] {
  const ids = [d.id];
  const hasCorvel = d.modules.includes("corvel");
  const route = chooseRoute(d, d.access);
  const op = (opName: OperationName, label: string, icon: JSX.Element, extra: Partial<MenuItem> = {}) =>
    flowItem(t, "operation", { label, icon, onSelect: () => open("operation", { kind: "operation", op: opName, targets: ids }), ...extra });
  const camera: MenuEntry = {
    label: t("openCamera"),
    icon: <Camera size={15} />,
    disabled: !!d.locked || !d.camera || !route?.reachable,
    tooltip: d.locked ? t("lockedValues") : !d.camera ? t("flagNoCamera") : !route?.reachable ? t("noRoute") : undefined,
    onSelect: () => openFlow({ kind: "camera", id: d.id }),
  };
  const pubItem = d.pubAddr
    ? op("pubClose", t("opPubClose"), <Globe size={15} />)
    : op("pubOpen", t("opPubOpen"), <Globe size={15} />, hasCorvel ? {} : { disabled: true, tooltip: t("pubNotSupported") });
  const sdItem = d.sdLocked ? op("sdUnlock", t("opSdUnlock"), <HardDrive size={15} />) : op("sdLock", t("opSdLock"), <HardDrive size={15} />);
  const removable = removableFromRow(d);
  return [
    camera,
    { kind: "separator" },
    pubItem,
    sdItem,
    { kind: "separator" },
    op("reboot", t("opReboot"), <RotateCcw size={15} />),
    op("shutdown", t("opShutdown"), <Power size={15} />, { danger: true }),
    { kind: "separator" },
    flowItem(t, "build", { label: t("installBuild"), icon: <Package size={15} />, onSelect: () => open("build", { kind: "build", targets: ids, picking: false, update: false }) }),
    flowItem(t, "config", {
      label: t("shareConfig"),
      icon: <Share2 size={15} />,
      disabled: !hasCorvel,
      tooltip: hasCorvel ? undefined : t("pubNotSupported"),
      onSelect: () => open("config", { kind: "config", targets: [], source: d.id }),
    }),
    { kind: "separator" },
    {
      label: t("removeDrones"),
      icon: <Trash2 size={15} />,
      danger: true,
      disabled: !removable,
      tooltip: removable ? undefined : t("removeOnlyOffline"),
      onSelect: () => openFlow({ kind: "remove", targets: ids }),
    },
  ];
}

const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();

const Row = memo(
  function Row({ view }: { view: RowView; lang: string }) {
    const t = useT();
    const { drone: d, name, subline, flags, pending, selected } = view;
    const sub = "text" in subline ? subline.text : t("discovering") + "...";
    const onKey = (e: KeyboardEvent<HTMLTableRowElement>) => {
      if (e.key === "Enter" && e.target === e.currentTarget) openDrawer(d.id);
    };
    return (
      <tr role="row" className={`fleet-row${selected ? " selected" : ""}`} tabIndex={0} data-drone={d.id} onClick={() => openDrawer(d.id)} onKeyDown={onKey}>
        <td role="cell" className="col-check" onClick={stop}>
          <input type="checkbox" checked={selected} aria-label={t("selectDrone", { name })} onChange={() => toggleSelected(d.id)} />
        </td>
        <td role="cell" className="col-drone">
          <div className="drone-cell">
            <span className="drone-icon">
              <DroneIcon />
            </span>
            <div className="drone-text">
              <div className="drone-name-line">
                <DroneName uuid={d.uuid} name={name} />
                <ClaimedMark uuid={d.uuid} />
                {pending && (
                  <button
                    type="button"
                    className="update-tag"
                    title={flowAvailable("build") ? t("updateDroneSub") : t("notAvailable")}
                    disabled={!flowAvailable("build")}
                    onClick={(e) => {
                      stop(e);
                      open("build", { kind: "build", targets: [d.id], picking: false, update: true });
                    }}
                  >
                    {t("updateNow")}
                  </button>
                )}
              </div>
              <div className="drone-sub" title={sub}>
                {"key" in subline && <Loader2 size={11} className="spin" aria-hidden />}
                <span className="mono">{sub}</span>
              </div>
            </div>
          </div>
        </td>
        <td role="cell" className="col-status">
          <StatusPill drone={d} ago valuesAgeMs={view.valuesAge} />
        </td>
        <td role="cell" className="col-flags">
          <FlagTags flags={flags} quiet={d.status === "offline" || d.unpolled || !!d.restarting} />
        </td>
        <td role="cell" className="col-modules">
          <InstallCell id={d.id}>
            <ModuleBadges drone={d} />
          </InstallCell>
        </td>
        <td role="cell" className="col-conn">
          <ConnectionChips drone={d} />
        </td>
        <td role="cell" className="col-battery">
          <Battery drone={d} />
        </td>
        <td role="cell" className="col-actions" onClick={stop}>
          <RowMenu label={t("rowActions")} items={() => rowMenu(t, d)} />
        </td>
      </tr>
    );
  },
  (a, b) => a.view.sig === b.view.sig && a.lang === b.lang,
);

export interface FleetTableProps {
  rows: RowView[];
  allSelected: boolean;
  someSelected: boolean;
  onSelectAll: (on: boolean) => void;
  empty: React.ReactNode;
}

export function FleetTable({ rows, allSelected, someSelected, onSelectAll, empty }: FleetTableProps) {
  const t = useT();
  const lang = useLang();
  return (
    <div className="fleet-table-wrap">
      <table role="table" className="fleet-table">
        <thead role="rowgroup">
          <tr role="row">
            <th role="columnheader" className="col-check">
              <input
                type="checkbox"
                aria-label={t("selectAll")}
                checked={allSelected && rows.length > 0}
                ref={(el) => {
                  if (el) el.indeterminate = someSelected && !allSelected;
                }}
                disabled={!rows.length}
                onChange={(e) => onSelectAll(e.target.checked)}
              />
            </th>
            <th role="columnheader" className="col-drone">{t("colDrone")}</th>
            <th role="columnheader" className="col-status">{t("colStatus")}</th>
            <th role="columnheader" className="col-flags">{t("colFlags")}</th>
            <th role="columnheader" className="col-modules">{t("colModules")}</th>
            <th role="columnheader" className="col-conn">{t("colConnections")}</th>
            <th role="columnheader" className="col-battery">{t("colBattery")}</th>
            <th role="columnheader" className="col-actions">
              <span className="sr-only">{t("colActions")}</span>
            </th>
          </tr>
        </thead>
        <tbody role="rowgroup">
          {rows.map((v) => (
            <Row key={v.drone.uuid} view={v} lang={lang} />
          ))}
          {!rows.length && (
            <tr role="row" className="fleet-empty">
              <td role="cell" colSpan={8}>{empty}</td>
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}
