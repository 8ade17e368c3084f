import { useEffect, useMemo, useState } from "react";
import { AlertTriangle, ArrowUpCircle, ChevronDown, Package, Plus, Search, Share2, Trash2, Wifi, X } from "lucide-react";
import { useT } from "../i18n";
import { lazyPart } from "../lib/lazy";
import { useUiState } from "../lib/storage";
import { RowMenu, type MenuEntry } from "../shell/Menu";
import { PageHead } from "../shell/PageHead";
import { Link, navigate, useLocation } from "../lib/router";
import { Select } from "../shell/Select";
import { StatCards } from "../shell/StatCards";
import { shownName, useDroneNames } from "../workspace/names";
import { useWorkspace } from "../workspace/state";
import type { DroneRecord } from "../model/types";
import { usePageActivity } from "./activity";
import { FleetTable, rowView } from "./FleetTable";
import { FLEET_OPERATIONS, operationItem } from "./operationMenu";
import { anyFilter, MODULES, passesFilters, pendingUpdate, type FleetFilters, type LinkFilter, type StatusFilter } from "./flags";
import { FlowHost } from "./FlowHost";
import { openFlow, useFlowAvailable } from "./flows";
import { clearSelection, closeDrawer, openDrawer, setSelection, usePageState, withPageState } from "./pageState";
import { RecentActivity } from "./RecentActivity";
import { oldValuesAge } from "./age";
import { fleet as fleetStore, useFleet } from "./store";
import { holdFleetFollowers, MapPanel } from "./slots";
import "./register";
import s from "./Overview.module.css";
import statCardsCss from "../shell/StatCards.module.css";

const AddDroneDialog = lazyPart(() => import("./AddDroneDialog").then((m) => m.AddDroneDialog));
const DroneDrawer = lazyPart(() => import("./DroneDrawer").then((m) => m.DroneDrawer));

const SHOWN_ROWS = 5;
const STATUSES: readonly StatusFilter[] = ["all", "online", "offline"];
const LINKS: readonly LinkFilter[] = ["all", "ethernet", "wifi", "public"];

const oneOf = <V extends string>(v: string, list: readonly V[]): V => (list.includes(v as V) ? (v as V) : list[0]);

export function OverviewPage() {
  const t = useT();
  const fleet = useFleet();
  const page = usePageState();
  const names = useDroneNames();
  const ws = useWorkspace();
  const activity = usePageActivity();
  const [adding, setAdding] = useState(false);

  const [query, setQuery] = useUiState("fleet.query", "");
  const [statusRaw, setStatus] = useUiState<string>("fleet.status", "all");
  const [accessRaw, setAccess] = useUiState<string>("fleet.access", "all");
  const [moduleRaw, setModule] = useUiState<string>("fleet.module", "all");
  const [expanded, setExpanded] = useUiState("fleet.expanded", false);
  const filters: FleetFilters = useMemo(
    () => ({
      query,
      status: oneOf(statusRaw, STATUSES),
      access: oneOf(accessRaw, LINKS),
      module: moduleRaw === "all" || MODULES.some((m) => m.id === moduleRaw) ? moduleRaw : "all",
    }),
    [query, statusRaw, accessRaw, moduleRaw],
  );

  const drones = useMemo(() => fleet.drones.map((d) => withPageState(d, { patches: page.patches, routes: page.routes })), [fleet.drones, page.patches, page.routes]);
  const facts = useMemo(() => ({ builds: ws.builds, installed: ws.installed }), [ws.builds, ws.installed]);
  const hidden = useMemo(() => new Set(page.hidden), [page.hidden]);
  const listed = useMemo(
    () => drones.filter((d) => passesFilters(d, filters, { names, routes: page.routes, hidden })),
    [drones, filters, names, page.routes, hidden],
  );
  const selected = useMemo(() => new Set(page.selection), [page.selection]);
  const shown = expanded ? listed : listed.slice(0, SHOWN_ROWS);
  // Views are made only for the rows the table draws. Old values are judged as each view is
  // made; while a drawn row has them, the table draws its rows again each second.
  const viewOf = (d: DroneRecord) => rowView(d, shownName(names, d), facts, selected.has(d.id), oldValuesAge(d, fleetStore.valuesAt(d.uuid), Date.now()));

  // While the overview is open, names, installed builds, claims and install progress follow the fleet.
  useEffect(() => holdFleetFollowers(), []);

  // "?drone=ID" opens that drone's drawer once the first sweep has answered; the query leaves either way.
  const { query: params } = useLocation();
  const asked = params.get("drone");
  useEffect(() => {
    if (asked === null || fleet.state === "sweeping") return;
    if (fleet.drones.some((d) => d.id === asked)) openDrawer(asked);
    navigate("/overview", { replace: true });
  }, [asked, fleet.state, fleet.drones]);

  // A drawer whose drone is gone closes.
  useEffect(() => {
    if (page.drawer && fleet.state !== "sweeping" && !fleet.drones.some((d) => d.id === page.drawer)) closeDrawer();
  }, [page.drawer, fleet.drones, fleet.state]);
  useEffect(() => () => closeDrawer(), []);

  // A drone restarting is not answering: it does not count as online until it is back.
  const online = drones.filter((d) => d.status === "online" && !d.restarting).length;
  const alerts = activity.filter((a) => a.level === "warn" || a.level === "crit");
  const anyCrit = alerts.some((a) => a.level === "crit");
  const updatable = drones.filter((d) => !hidden.has(d.id) && pendingUpdate(d, facts));
  const buildFlow = useFlowAvailable("build");
  const configFlow = useFlowAvailable("config");

  const targets = page.selection.length ? page.selection : listed.map((d) => d.id);
  const allSelected = listed.length > 0 && listed.every((d) => selected.has(d.id));
  const someSelected = listed.some((d) => selected.has(d.id));

  const empty =
    fleet.state === "sweeping" || fleet.scanning ? (
      <span className={s.looking}>{t("sweeping")}</span>
    ) : fleet.drones.length === 0 ? (
      t("noDronesFound")
    ) : (
      t("noDronesMatch")
    );

  return (
    <>
      <PageHead title={t("overview")} sub={t("overviewSub")} />
      <StatCards
        cards={[
          { icon: <Wifi size={20} />, value: online, label: t("online"), tone: "green", foot: <span className={statCardsCss["stat-foot-text"]}>{t("nTotal", { n: drones.length })}</span> },
          {
            icon: <AlertTriangle size={20} />,
            value: alerts.length,
            label: t("alerts"),
            tone: anyCrit ? "red" : alerts.length ? "amber" : "green",
            foot: (
              <Link to="/activity?tab=notifications" className={statCardsCss["stat-link"]}>
                {t("review")}
              </Link>
            ),
          },
          {
            icon: <ArrowUpCircle size={20} />,
            value: updatable.length,
            label: t("pendingUpdates"),
            tone: "blue",
            foot: (
              <button
                type="button"
                className={`link-btn ${statCardsCss["stat-link"]}`}
                disabled={!updatable.length || !buildFlow}
                title={buildFlow ? undefined : t("notAvailable")}
                onClick={() => openFlow({ kind: "build", targets: updatable.map((d) => d.id), picking: false, update: true })}
              >
                {t("updateNow")}
              </button>
            ),
          },
        ]}
      />
      <section className={`card panel ${s["fleet-panel"]}`} aria-labelledby="fleet-status-title">
        <div className="panel-head">
          <h2 className="panel-title" id="fleet-status-title">
            {t("fleetStatus")}
          </h2>
          <div className={s["head-actions"]}>
            <button
              type="button"
              className="btn"
              disabled={!buildFlow || !targets.length}
              title={buildFlow ? undefined : t("notAvailable")}
              aria-label={t("installBuild")}
              onClick={() => openFlow({ kind: "build", targets, picking: true, update: false, wholeFleet: !page.selection.length })}
            >
              <Package size={15} />
              <span className="label-long">{t("installBuild")}</span>
            </button>
            <button
              type="button"
              className="btn"
              disabled={!configFlow || !targets.length}
              title={configFlow ? undefined : t("notAvailable")}
              aria-label={t("shareConfig")}
              onClick={() => openFlow({ kind: "config", targets })}
            >
              <Share2 size={15} />
              <span className="label-long">{t("shareConfig")}</span>
            </button>
            <RowMenu
              label={t("moreActions")}
              trigger={
                <>
                  <span>{t("moreActions")}</span>
                  <ChevronDown size={15} />
                </>
              }
              items={moreMenu(t, targets, page.selection)}
            />
          </div>
          <button type="button" className="btn primary icon-only-narrow" data-testid="add-drone" aria-label={t("addDrone")} onClick={() => setAdding(true)}>
            <Plus size={16} />
            <span>{t("addDrone")}</span>
          </button>
        </div>
        {fleet.subnets !== null && fleet.subnets.length === 0 && (
          <p className={s["fleet-warning"]} role="note">
            <AlertTriangle size={15} aria-hidden />
            <span>{t("noNetworks")}</span>
          </p>
        )}
        <div className={s["fleet-strip"]}>
          {page.selection.length ? (
            <div className={s["strip-selection"]}>
              <span className={s["strip-count"]}>{t("nSelected", { n: page.selection.length })}</span>
              <button type="button" className={`btn ghost ${s["small-btn"]}`} onClick={clearSelection}>
                <X size={14} />
                <span>{t("clearSelection")}</span>
              </button>
            </div>
          ) : (
            <div className={s["strip-filters"]}>
              <label className={s["search-field"]}>
                <Search size={15} aria-hidden />
                <input className="input" type="search" placeholder={t("searchDrones")} aria-label={t("searchDrones")} value={query} onChange={(e) => setQuery(e.target.value)} />
              </label>
              <Select<StatusFilter>
                label={t("colStatus")}
                className={s["filter-select"]}
                value={filters.status}
                onChange={setStatus}
                options={[
                  { value: "all", label: `${t("colStatus")}: ${t("all")}` },
                  { value: "online", label: t("online") },
                  { value: "offline", label: t("statusOffline") },
                ]}
              />
              <Select<LinkFilter>
                label={t("filterLink")}
                className={s["filter-select"]}
                value={filters.access}
                onChange={setAccess}
                options={[
                  { value: "all", label: `${t("filterLink")}: ${t("all")}` },
                  { value: "ethernet", label: t("ethernet") },
                  { value: "wifi", label: t("wifi") },
                  { value: "public", label: t("public") },
                ]}
              />
              <Select<string>
                label={t("module")}
                className={s["filter-select"]}
                value={filters.module}
                onChange={setModule}
                options={[{ value: "all", label: `${t("module")}: ${t("all")}` }, ...MODULES.map((m) => ({ value: m.id, label: m.name }))]}
              />
              {anyFilter(filters) && (
                <button
                  type="button"
                  className="btn ghost"
                  onClick={() => {
                    setQuery("");
                    setStatus("all");
                    setAccess("all");
                    setModule("all");
                  }}
                >
                  {t("clear")}
                </button>
              )}
            </div>
          )}
        </div>
        <FleetTable
          drones={shown}
          viewOf={viewOf}
          focus={page.drawer}
          allSelected={allSelected}
          someSelected={someSelected}
          onSelectAll={(on) => {
            const ids = listed.map((d) => d.id);
            setSelection(on ? [...page.selection, ...ids] : page.selection.filter((id) => !ids.includes(id)));
          }}
          empty={empty}
        />
        {listed.length > SHOWN_ROWS && (
          <div className={s["fleet-more"]}>
            <button type="button" className="link-btn" onClick={() => setExpanded(!expanded)}>
              {expanded ? t("collapseList") : t("showAllN", { n: listed.length })}
            </button>
          </div>
        )}
      </section>
      <div className={s["overview-grid"]}>
        <MapPanel drones={drones.filter((d) => d.status === "online" && !hidden.has(d.id))} onManage={openDrawer} />
        <RecentActivity records={activity.slice(0, 8)} />
      </div>
      {adding && <AddDroneDialog onClose={() => setAdding(false)} />}
      {page.drawer && <DroneDrawer id={page.drawer} />}
      <FlowHost />
    </>
  );
}

/** The strip's "More" menu: operations on the selection or every listed drone, and removing the selection. */
function moreMenu(t: ReturnType<typeof useT>, targets: string[], selection: string[]): MenuEntry[] {
  return [
    ...FLEET_OPERATIONS.map((op): MenuEntry => (op === null ? { kind: "separator" } : operationItem(t, op, targets, { wholeFleet: !selection.length }))),
    { kind: "separator" },
    {
      label: t("removeDrones"),
      icon: <Trash2 size={15} />,
      danger: true,
      disabled: !selection.length,
      tooltip: selection.length ? undefined : t("noDronesSelected"),
      onSelect: () => openFlow({ kind: "remove", targets: selection }),
    },
  ];
}
