import type { ReactNode } from "react";
import {
  Camera,
  Compass,
  Cpu,
  FileText,
  Gauge,
  Mountain,
  Move3d,
  MoveVertical,
  Package,
  Plug,
  Rotate3d,
  Share2,
  Thermometer,
  Timer,
  Trash2,
  Wind,
  Zap,
} from "lucide-react";
import { useT, type T, type TextKey } from "../i18n";
import type { OperationName } from "../lib/contract";
import type { DroneRecord } from "../model/types";
import { Copyable } from "../shell/Copyable";
import { Drawer } from "../shell/Dialog";
import { toast } from "../shell/Toast";
import { openFlightRecords } from "../workspace/flightRecords";
import { shownName, useDroneNames } from "../workspace/names";
import { droneFlags, moduleInfo } from "./flags";
import { openFlow, useFlowAvailable, type Flow } from "./flows";
import { closeDrawer, usePageState, withPageState } from "./pageState";
import { Battery, ConnectionChips, DroneName, FlagTag, ModuleIcon, openModulePage, StatusPill } from "./parts";
import { OPERATION_LOOKS, passwordOperation, pubOperation, sdOperation } from "./operationMenu";
import { chooseRoute, hostForPort } from "./records";
import { useFleet } from "./store";
import { coordinates, expiryHours, reading, settingsRead, signedReading } from "./view";
import overviewCss from "./Overview.module.css";
import s from "./DroneDrawer.module.css";

/** Closes the drawer, then opens the flow. */
function act(flow: Flow) {
  closeDrawer();
  openFlow(flow);
}

function ActionButton({
  kind,
  onClick,
  icon,
  children,
  danger,
  disabled,
  title,
  testId,
}: {
  kind: Flow["kind"];
  onClick: () => void;
  icon: ReactNode;
  children: ReactNode;
  danger?: boolean;
  disabled?: boolean;
  title?: string;
  testId?: string;
}) {
  const t = useT();
  const available = useFlowAvailable(kind);
  return (
    <button
      type="button"
      className={`btn ${overviewCss["small-btn"]}${danger ? " danger-outline" : ""}`}
      disabled={!available || disabled}
      title={available ? title : t("notAvailable")}
      data-testid={testId}
      onClick={onClick}
    >
      {icon}
      <span>{children}</span>
    </button>
  );
}

/** The button running one operation on the drone, with its short label. */
function OperationButton({ d, op }: { d: DroneRecord; op: OperationName }) {
  const t = useT();
  const look = OPERATION_LOOKS[op];
  return (
    <ActionButton kind="operation" icon={<look.Icon size={14} />} danger={look.danger} onClick={() => act({ kind: "operation", op, targets: [d.id] })}>
      {t(look.verb)}
    </ActionButton>
  );
}

/** Everything known about one drone, and every action on it. */
export function DroneDrawer({ id }: { id: string }) {
  const t = useT();
  const { drones } = useFleet();
  const page = usePageState();
  const names = useDroneNames();
  const found = drones.find((x) => x.id === id);
  if (!found) return null;
  const d = withPageState(found, page);
  const name = shownName(names, d);
  const route = chooseRoute(d, d.access);
  const reachable = !!route?.reachable;
  const flags = droneFlags(d);
  const hours = expiryHours(d.pubExpiresMin);
  const limit = hours === null ? t("ttlNone") : t("ttlHours", { n: hours });
  const tiles = shownTiles(d);

  return (
    <Drawer
      label={name}
      title={
        <span className={s["drawer-title"]}>
          <DroneName uuid={d.uuid} name={name} />
          <StatusPill drone={d} />
        </span>
      }
      subtitle={<span className="mono">{d.id}</span>}
      onClose={closeDrawer}
      className="drone-drawer"
    >
      <dl className={s["drawer-values"]}>
        <Value label={t("colBattery")}>
          <Battery drone={d} long />
        </Value>
        <Value
          label={t("publicAddress")}
          action={
            <OperationButton d={d} op={pubOperation(d)} />
          }
        >
          {d.pubAddr ? (
            <span className={s["value-line"]}>
              <Copyable value={d.pubAddr} />
              <span className="muted small" title={hours === null ? t("ttlNone") : t("expiresIn", { n: limit })}>
                {limit}
              </span>
            </span>
          ) : (
            <span className="muted">{t("addressOff")}</span>
          )}
        </Value>
        <Value
          label={t("password")}
          action={
            <>
              {d.password && !d.uiUnlocked && (
                <OperationButton d={d} op="passwordUnlock" />
              )}
              <OperationButton d={d} op={passwordOperation(d)} />
            </>
          }
        >
          <span className={s["value-stack"]}>
            <span>{d.password ? t("passwordSet") : t("passwordNone")}</span>
            {d.password && <span className={`muted small ${s.lower}`}>{d.uiUnlocked ? t("sessionOpen") : t("sessionLocked")}</span>}
          </span>
        </Value>
        <Value
          label={t("sdCard")}
          action={
            <OperationButton d={d} op={sdOperation(d)} />
          }
        >
          {d.sdLocked ? t("sdLocked") : t("sdUnlocked")}
        </Value>
      </dl>

      {flags.length > 0 && (
        <Section title={t("colFlags")}>
          <div className="flags">
            {flags.map((f) => (
              <FlagTag key={f.id} flag={f} />
            ))}
          </div>
        </Section>
      )}

      <Section title={t("colConnections")}>
        <ConnectionChips drone={d} />
        <div className={s["route-line"]}>
          {reachable ? (
            <>
              <span className="muted">{t("routeVia")}</span>
              <Copyable value={route!.address} />
            </>
          ) : (
            <span className="muted">{t("noRoute")}</span>
          )}
        </div>
      </Section>

      {d.modules.length > 0 && (
        <Section title={t("quickActions")}>
          <div className={s["button-row"]}>
            {d.modules.map((m) => {
              const info = moduleInfo(m);
              const at = info.port !== null && reachable ? `${hostForPort(route!.address)}:${info.port}` : null;
              return (
                <button key={m} type="button" className={`btn ${overviewCss["small-btn"]}`} disabled={!at} title={at ?? t("noRoute")} onClick={() => info.port !== null && void openModulePage(t, d, info.port)}>
                  <ModuleIcon id={m} size={14} />
                  <span>{t("menuOpenModule", { name: info.name })}</span>
                </button>
              );
            })}
          </div>
        </Section>
      )}

      <Section title={t("deviceControls")}>
        <div className={s["button-row"]}>
          <OperationButton d={d} op="reboot" />
          <OperationButton d={d} op={sdOperation(d)} />
          <ActionButton
            kind="camera"
            icon={<Camera size={14} />}
            disabled={!!d.locked || !d.camera || !reachable}
            title={d.locked ? t("lockedValues") : !d.camera ? t("flagNoCamera") : !reachable ? t("noRoute") : undefined}
            testId="drawer-camera"
            onClick={() => act({ kind: "camera", id: d.id })}
          >
            {t("openCamera")}
          </ActionButton>
          <OperationButton d={d} op="shutdown" />
        </div>
      </Section>

      <Section title={t("manageDrone")}>
        <div className={s["button-row"]}>
          <ActionButton kind="build" icon={<Package size={14} />} onClick={() => act({ kind: "build", targets: [d.id], picking: false, update: false })}>
            {t("installBuild")}
          </ActionButton>
          <ActionButton kind="config" icon={<Share2 size={14} />} disabled={!settingsRead(d)} onClick={() => act({ kind: "config", targets: [], source: d.id })}>
            {t("pushConfig")}
          </ActionButton>
          <button type="button" className={`btn ${overviewCss["small-btn"]}`} onClick={() => void flightRecords(t, d, name)}>
            <FileText size={14} />
            <span>{t("flightRecords")}</span>
          </button>
          <ActionButton kind="remove" danger icon={<Trash2 size={14} />} testId="drawer-remove" onClick={() => act({ kind: "remove", targets: [d.id] })}>
            {t("removeDrones")}
          </ActionButton>
        </div>
      </Section>

      <Section title={t("telemetrySummary")}>
        {tiles.length ? (
          <div className={s.tiles}>
            {tiles.map(([key, icon, field, unit, signed]) => (
              <div key={key} className={s.tile} data-tile={field}>
                <span className={s["tile-icon"]} aria-hidden>
                  {icon}
                </span>
                <span className={s["tile-label"]}>{t(key)}</span>
                <span className="tile-value mono">
                  {signed ? signedReading(d[field]) : reading(d[field])}
                  <span className={s["tile-unit"]}>{unitText(t, unit)}</span>
                </span>
              </div>
            ))}
          </div>
        ) : (
          <p className="muted small">{d.locked ? t("lockedValues") : t("telemetryNone")}</p>
        )}
      </Section>

      {!(d.lat === 0 && d.lng === 0) && (
        <Section title={t("coordinates")}>
          <span className={s["value-line"]}>
            <Copyable value={coordinates(d)} what={t("copyCoordinates")} />
            <span className="muted">· {t("metresAgl", { alt: reading(d.altitudeM) })}</span>
          </span>
        </Section>
      )}
    </Drawer>
  );
}

async function flightRecords(t: T, d: DroneRecord, name: string) {
  toast(t("cloudOpening", { name }));
  try {
    await openFlightRecords(d.uuid, t("tabBlocked"));
  } catch (e) {
    toast(String(e));
  }
}

function Value({ label, action, children }: { label: string; action?: ReactNode; children: ReactNode }) {
  return (
    <div className="value-row">
      <dt>{label}</dt>
      <dd>{children}</dd>
      {action && <div className={s["value-actions"]}>{action}</div>}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className={s["drawer-section"]}>
      <h3 className={s["drawer-section-title"]}>{title}</h3>
      {children}
    </section>
  );
}

type Unit = "m" | "ms" | "deg" | "pct" | "V" | "A" | "C" | "min";
type NumberField = "altitudeM" | "speedMs" | "vspeedMs" | "headingDeg" | "rollDeg" | "pitchDeg" | "throttlePct" | "voltageV" | "currentA" | "tempC" | "cpuPct" | "flightMin";

const TILES: [TextKey, ReactNode, NumberField, Unit, boolean][] = [
  ["altitude", <Mountain size={15} />, "altitudeM", "m", false],
  ["speed", <Wind size={15} />, "speedMs", "ms", false],
  ["vspeed", <MoveVertical size={15} />, "vspeedMs", "ms", true],
  ["heading", <Compass size={15} />, "headingDeg", "deg", false],
  ["roll", <Rotate3d size={15} />, "rollDeg", "deg", true],
  ["pitch", <Move3d size={15} />, "pitchDeg", "deg", true],
  ["throttle", <Gauge size={15} />, "throttlePct", "pct", false],
  ["voltage", <Zap size={15} />, "voltageV", "V", false],
  ["current", <Plug size={15} />, "currentA", "A", false],
  ["temperature", <Thermometer size={15} />, "tempC", "C", false],
  ["cpuLoad", <Cpu size={15} />, "cpuPct", "pct", false],
  ["flightTime", <Timer size={15} />, "flightMin", "min", false],
];

/**
 * The tiles this drone fills: a value no read of it has given is left out rather than shown as
 * a dash that never fills; a locked drone's values are unknown.
 */
export function shownTiles(d: DroneRecord): typeof TILES {
  if (d.locked) return [];
  return TILES.filter(([, , field]) => d[field] !== null && d[field] !== undefined && Number.isFinite(d[field]));
}

function unitText(t: T, u: Unit): string {
  switch (u) {
    case "m":
      return t("unitM");
    case "ms":
      return t("unitMs");
    case "deg":
      return "°";
    case "pct":
      return "%";
    case "V":
      return t("unitV");
    case "A":
      return t("unitA");
    case "C":
      return "°C";
    case "min":
      return t("minutesShort");
  }
}
