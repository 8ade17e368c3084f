// The fleet table. Each row is drawn from a view holding exactly what it shows, and a row whose
// view did not change is not drawn again, however often its record is replaced.

import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { Camera, Loader2, Package, Share2, Trash2 } from "lucide-react";
import { useLang, useT } from "../i18n";
import type { OperationName } from "../lib/contract";
import type { DroneRecord } from "../model/types";
import { RowMenu, type MenuEntry } from "../shell/Menu";
import { droneFlags, pendingUpdate, type Flag, type UpdateFacts } from "./flags";
import { flowAvailable, openFlow, type FlowKind } from "./flows";
import { openDrawer, toggleSelected } from "./pageState";
import { ClaimedMark, InstallCell } from "./slots";
import { Battery, ConnectionChips, DroneIcon, DroneName, FlagTags, ModuleBadges, StatusPill, type ShownConnection } from "./parts";
import { chooseRoute, sameValue } from "./records";
import { droneSubline, removableFromRow } from "./view";
import { operationItem, operationRefusal, pubOperation, sdOperation } from "./operationMenu";
import s from "./FleetTable.module.css";

/** The fields of a record the row draws; the row and its menu read nothing else of it. */
export type RowRecord = Pick<
  DroneRecord,
  "id" | "uuid" | "status" | "unpolled" | "lastSeenMin" | "restarting" | "modules" | "access" | "battery" | "packAttached" | "locked" | "camera" | "pubAddr" | "sdLocked"
> & { connections: ShownConnection[] };

const rowRecord = (d: DroneRecord): RowRecord => ({
  id: d.id,
  uuid: d.uuid,
  status: d.status,
  unpolled: d.unpolled,
  lastSeenMin: d.status === "offline" ? d.lastSeenMin : 0,
  restarting: d.restarting ?? false,
  modules: d.modules,
  connections: d.connections.map(({ kind, address, reachable, iface }) => (iface === undefined ? { kind, address, reachable } : { kind, address, reachable, iface })),
  access: d.access,
  battery: d.battery === null ? null : Math.round(d.battery),
  packAttached: d.packAttached ?? null,
  locked: d.locked ?? false,
  camera: d.camera,
  pubAddr: d.pubAddr,
  sdLocked: d.sdLocked,
});

/** Everything one row shows, as plain data: a row draws again only when its view differs. */
export interface RowView {
  drone: RowRecord;
  name: string;
  subline: ReturnType<typeof droneSubline>;
  flags: Flag[];
  pending: boolean;
  selected: boolean;
  /** Whether the row's update button (shown while an update is pending) can open the install flow. */
  buildAvailable: boolean;
  /** How old the drone's values are, in whole seconds as shown, once they are old; null while they are current. */
  valuesAge: number | null;
}

/** The row's view of a drone. */
export function rowView(drone: DroneRecord, name: string, facts: UpdateFacts, selected: boolean, valuesAge: number | null = null): RowView {
  const pending = pendingUpdate(drone, facts);
  return {
    drone: rowRecord(drone),
    name,
    subline: droneSubline(drone, facts.installed[drone.uuid.toLowerCase()]?.build),
    flags: droneFlags(drone),
    pending,
    selected,
    buildAvailable: pending && flowAvailable("build"),
    valuesAge: valuesAge === null ? null : Math.floor(valuesAge / 1000) * 1000,
  };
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
export function rowMenu(t: ReturnType<typeof useT>, d: RowRecord): MenuEntry[] {
  const ids = [d.id];
  const hasCorvel = d.modules.includes("corvel");
  const route = chooseRoute(d, d.access);
  const camera: MenuEntry = {
    label: t("openCamera"),
    icon: <Camera size={15} />,
    disabled: !!d.locked || !d.camera || !route?.reachable,
    tooltip: d.locked ? t("lockedValues") : !d.camera ? t("flagNoCamera") : !route?.reachable ? t("noRoute") : undefined,
    onSelect: () => openFlow({ kind: "camera", id: d.id }),
  };
  const op = (name: OperationName) => operationItem(t, name, ids, { refusal: operationRefusal(name, d) });
  const removable = removableFromRow(d);
  return [
    camera,
    { kind: "separator" },
    op(pubOperation(d)),
    op(sdOperation(d)),
    { kind: "separator" },
    op("reboot"),
    op("shutdown"),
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

interface RowProps {
  view: RowView;
  lang: string;
  /** The row's place in the listed rows (0 is the first). */
  index: number;
  /** Measures the row's height, for a windowed table. */
  measure?: (el: HTMLTableRowElement | null) => void;
}

const Row = memo(
  function Row({ view, index, measure }: RowProps) {
    const t = useT();
    const { drone: d, name, subline, flags, pending, selected, buildAvailable } = view;
    const sub = "text" in subline ? subline.text : t("discovering") + "...";
    const onKey = (e: KeyboardEvent<HTMLTableRowElement>) => {
      if (e.key === "Enter" && e.target === e.currentTarget) openDrawer(d.id);
    };
    return (
      <tr
        ref={measure}
        role="row"
        aria-rowindex={index + 2}
        data-index={index}
        className={`fleet-row${selected ? ` ${s.selected}` : ""}`}
        tabIndex={0}
        data-drone={d.id}
        onClick={() => openDrawer(d.id)}
        onKeyDown={onKey}
      >
        <td role="cell" className="col-check" onClick={stop}>
          <input type="checkbox" checked={selected} aria-label={t("selectDrone", { name })} onChange={() => toggleSelected(d.id)} />
        </td>
        <td role="cell" className={s["col-drone"]}>
          <div className={s["drone-cell"]}>
            <span className={s["drone-icon"]}>
              <DroneIcon />
            </span>
            <div className={s["drone-text"]}>
              <div className="drone-name-line">
                <DroneName uuid={d.uuid} name={name} />
                <ClaimedMark uuid={d.uuid} />
                {pending && (
                  <button
                    type="button"
                    className="update-tag"
                    title={buildAvailable ? t("updateDroneSub") : t("notAvailable")}
                    disabled={!buildAvailable}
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
        <td role="cell" className={s["col-conn"]}>
          <ConnectionChips drone={d} />
        </td>
        <td role="cell" className="col-battery">
          <Battery drone={d} />
        </td>
        <td role="cell" className={s["col-actions"]} onClick={stop}>
          <RowMenu label={t("rowActions")} items={() => rowMenu(t, d)} />
        </td>
      </tr>
    );
  },
  (a, b) => a.lang === b.lang && a.index === b.index && a.measure === b.measure && sameValue(a.view, b.view),
);

/** From this many rows on, only the rows in and near the window are drawn. */
export const WINDOW_FROM = 40;
/** Rows drawn beyond each edge of the window, so that scrolling and Tab find them ready. */
const OVERSCAN = 10;
/** A row's height before it is measured: a table row, or a card on a narrow layout. */
const estimate = () => (narrow()?.matches ? 190 : 64);
// The query is made once: the table asks for an estimate of every unmeasured row at each redraw.
let narrowQuery: MediaQueryList | null | undefined;
const narrow = () => (narrowQuery === undefined ? (narrowQuery = typeof window !== "undefined" ? window.matchMedia?.("(max-width: 900px)") ?? null : null) : narrowQuery);

/** A row still saying "Discovering...": nothing read of the drone yet. */
const discovering = (d: DroneRecord) => "key" in droneSubline(d, undefined);

export interface FleetTableProps {
  /** The listed drones, in order. */
  drones: readonly DroneRecord[];
  /** The view of one listed drone; asked only for the rows drawn. */
  viewOf: (d: DroneRecord) => RowView;
  /** The drone whose row is brought into view when it is listed (the open drawer's). */
  focus?: string | null;
  allSelected: boolean;
  someSelected: boolean;
  onSelectAll: (on: boolean) => void;
  empty: React.ReactNode;
}

export function FleetTable({ drones, viewOf, focus = null, allSelected, someSelected, onSelectAll, empty }: FleetTableProps) {
  const t = useT();
  const lang = useLang();
  const windowed = drones.length >= WINDOW_FROM;
  const waiting = drones.filter(discovering).length;
  return (
    <div className={s["fleet-table-wrap"]}>
      <table role="table" className="fleet-table" aria-rowcount={drones.length + 1} aria-busy={waiting > 0} data-discovering={waiting}>
        <thead role="rowgroup">
          <tr role="row" aria-rowindex={1}>
            <th role="columnheader" className="col-check">
              <input
                type="checkbox"
                aria-label={t("selectAll")}
                checked={allSelected && drones.length > 0}
                ref={(el) => {
                  if (el) el.indeterminate = someSelected && !allSelected;
                }}
                disabled={!drones.length}
                onChange={(e) => onSelectAll(e.target.checked)}
              />
            </th>
            <th role="columnheader" className={s["col-drone"]}>{t("colDrone")}</th>
            <th role="columnheader" className="col-status">{t("colStatus")}</th>
            <th role="columnheader" className="col-flags">{t("colFlags")}</th>
            <th role="columnheader" className="col-modules">{t("colModules")}</th>
            <th role="columnheader" className={s["col-conn"]}>{t("colConnections")}</th>
            <th role="columnheader" className="col-battery">{t("colBattery")}</th>
            <th role="columnheader" className={s["col-actions"]}>
              <span className="sr-only">{t("colActions")}</span>
            </th>
          </tr>
        </thead>
        {windowed ? (
          <WindowedRows drones={drones} viewOf={viewOf} focus={focus} lang={lang} />
        ) : (
          <tbody role="rowgroup">
            <AllRows drones={drones} viewOf={viewOf} lang={lang} />
            {!drones.length && (
              <tr role="row" className={s["fleet-empty"]}>
                <td role="cell" colSpan={8}>{empty}</td>
              </tr>
            )}
          </tbody>
        )}
      </table>
    </div>
  );
}

/** While a drawn row says how old its values are, the rows are drawn again each second to keep it current. */
function useAgeTick(on: boolean) {
  const [, tick] = useState(0);
  useEffect(() => {
    if (!on) return;
    const id = window.setInterval(() => tick((n) => n + 1), 1000);
    return () => window.clearInterval(id);
  }, [on]);
}

/** The rows of a short table, every one drawn. */
function AllRows({ drones, viewOf, lang }: { drones: readonly DroneRecord[]; viewOf: (d: DroneRecord) => RowView; lang: string }) {
  const views = drones.map(viewOf);
  useAgeTick(views.some((v) => v.valuesAge !== null));
  return (
    <>
      {views.map((v, i) => (
        <Row key={drones[i].uuid} view={v} index={i} lang={lang} />
      ))}
    </>
  );
}

/**
 * The rows of a long table: only those in the window and a few beyond it are drawn, between
 * two spacers that keep the page's height; the page itself scrolls.
 */
function WindowedRows({ drones, viewOf, focus, lang }: { drones: readonly DroneRecord[]; viewOf: (d: DroneRecord) => RowView; focus: string | null; lang: string }) {
  const body = useRef<HTMLTableSectionElement>(null);
  const [margin, setMargin] = useState(0);
  // Where the rows start on the page: what lies above them may change at any redraw, so it is
  // measured after every one and set only when it moved.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    let top = 0;
    for (let el: HTMLElement | null = body.current; el; el = el.offsetParent as HTMLElement | null) top += el.offsetTop;
    if (top !== margin) setMargin(top);
  });
  const rows = useWindowVirtualizer({
    count: drones.length,
    estimateSize: estimate,
    overscan: OVERSCAN,
    scrollMargin: margin,
    getItemKey: (i) => drones[i].uuid,
    // Without a layout (a row not laid out yet) the estimate stands.
    measureElement: (el) => el.getBoundingClientRect().height || estimate(),
  });
  // A drone opened elsewhere (search, map) whose row is not drawn is scrolled to.
  const focusIndex = focus === null ? -1 : drones.findIndex((d) => d.id === focus);
  useEffect(() => {
    if (focusIndex >= 0) rows.scrollToIndex(focusIndex, { align: "auto" });
  }, [focus, focusIndex >= 0]); // eslint-disable-line react-hooks/exhaustive-deps
  const items = rows.getVirtualItems();
  const views = items.map((it) => viewOf(drones[it.index]));
  useAgeTick(views.some((v) => v.valuesAge !== null));
  const before = items.length ? items[0].start - margin : 0;
  const after = items.length ? rows.getTotalSize() - (items[items.length - 1].end - margin) : 0;
  return (
    <tbody role="rowgroup" ref={body}>
      {before > 0 && <tr className={s["fleet-spacer"]} aria-hidden style={{ height: before }} />}
      {items.map((it, i) => (
        <Row key={it.key} view={views[i]} index={it.index} lang={lang} measure={rows.measureElement} />
      ))}
      {after > 0 && <tr className={s["fleet-spacer"]} aria-hidden style={{ height: after }} />}
    </tbody>
  );
}
