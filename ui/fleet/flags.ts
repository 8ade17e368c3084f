// What the pages derive from a drone record: its warning flags, whether an update is
// pending, the module catalogue, the battery's tone and the overview's filters.

import type { TextKey } from "../i18n";
import type { Access, ConnectionKind, DroneRecord, ModuleId } from "../model/types";
import { chooseRoute } from "./records";

// ---------------------------------------------------------------- modules

export interface ModuleInfo {
  id: ModuleId;
  name: string;
  description: string;
  port: number;
  tone: "green" | "blue" | "violet" | "amber";
}

export const MODULES: readonly ModuleInfo[] = [
  { id: "corvel", name: "Corvel", description: "Stability & Flight Control", port: 8080, tone: "green" },
  { id: "wendra", name: "Wendra", description: "Navigation & Autonomy", port: 8000, tone: "blue" },
  { id: "hoxley", name: "Hoxley", description: "Payload Control", port: 8200, tone: "violet" },
  { id: "ludrin", name: "Ludrin", description: "Vision & Detection", port: 8300, tone: "amber" },
];

export const UPDATABLE: readonly ModuleId[] = ["corvel", "wendra"];

/** The catalogue entry of a module id; an id outside the catalogue is shown by its own name. */
export function moduleInfo(id: string): ModuleInfo | { id: string; name: string; description: string; port: null; tone: "neutral" } {
  return MODULES.find((m) => m.id === id) ?? { id, name: id.charAt(0).toUpperCase() + id.slice(1), description: "", port: null, tone: "neutral" };
}

// ---------------------------------------------------------------- flags

export type FlagId = "lock" | "mav" | "bat" | "hot" | "pub" | "weak" | "maps" | "pw" | "sd" | "cam";
export type FlagTone = "bad" | "warn" | "neutral";

export interface Flag {
  id: FlagId;
  tone: FlagTone;
  text: TextKey;
}

const FLAG_INFO: Record<FlagId, Omit<Flag, "id">> = {
  lock: { tone: "warn", text: "flagLocked" },
  mav: { tone: "bad", text: "noMavlink" },
  bat: { tone: "bad", text: "flagLowBattery" },
  hot: { tone: "bad", text: "flagHot" },
  pub: { tone: "warn", text: "publicAddress" },
  weak: { tone: "warn", text: "flagWeakLink" },
  maps: { tone: "warn", text: "flagNoMaps" },
  pw: { tone: "warn", text: "flagNoPassword" },
  sd: { tone: "neutral", text: "flagSdOpen" },
  cam: { tone: "neutral", text: "flagNoCamera" },
};

/**
 * The drone's warning flags, in their fixed order; none before its first status answer or
 * while it restarts. A drone that asks for a password this workstation has not given is
 * flagged locked, and what its telemetry would tell is unknown rather than false; so is the
 * flight-controller link of a drone back from offline until it is read again.
 */
export function droneFlags(d: DroneRecord): Flag[] {
  if (d.unpolled || d.restarting) return [];
  const offline = d.status === "offline";
  const locked = !offline && !!d.locked;
  const on: Record<FlagId, boolean> = {
    lock: locked,
    mav: !offline && !locked && !d.stale && !d.mavlink,
    bat: !locked && d.battery !== null && d.battery < 20,
    hot: !locked && d.tempC !== null && d.tempC >= 60,
    pub: !!d.pubAddr,
    weak: !offline && d.linkQuality < 40,
    // No read of the drone reports its map sets, so none is ever known.
    maps: d.modules.includes("wendra"),
    pw: !d.password,
    sd: !d.sdLocked,
    cam: !locked && !d.camera,
  };
  return (Object.keys(FLAG_INFO) as FlagId[]).filter((id) => on[id]).map((id) => ({ id, ...FLAG_INFO[id] }));
}

// ---------------------------------------------------------------- pending update

export interface BuildOffer {
  name: string;
  released: string | null;
}

/** The module a build's name marks: "wendra" anywhere in it, else corvel. */
export const buildModule = (name: string): ModuleId => (name.toLowerCase().includes("wendra") ? "wendra" : "corvel");

/** The newest released build offered for a module. */
export function latestBuild(builds: readonly BuildOffer[], module: ModuleId): BuildOffer | null {
  let best: BuildOffer | null = null;
  for (const b of builds) {
    if (!b.released || buildModule(b.name) !== module) continue;
    if (!best || b.released > best.released!) best = b;
  }
  return best;
}

export interface UpdateFacts {
  builds: readonly BuildOffer[];
  /** Hardware key (lower case) → the build the workspace says it runs. */
  installed: Readonly<Record<string, { build: string }>>;
}

/** Whether a newer build waits for the drone (for one module, or for either updatable one). */
export function pendingUpdate(d: DroneRecord, facts: UpdateFacts, module?: ModuleId): boolean {
  if (!module) return UPDATABLE.some((m) => pendingUpdate(d, facts, m));
  if (!d.modules.includes(module)) return false;
  const latest = latestBuild(facts.builds, module);
  if (!latest) return false;
  const installed = facts.installed[d.uuid.toLowerCase()]?.build;
  if (installed && buildModule(installed) === module) return installed !== latest.name;
  if (module === "corvel" && d.buildDate) return d.buildDate < latest.released!.slice(0, 10);
  return true;
}

// ---------------------------------------------------------------- battery

export type BatteryTone = "green" | "amber" | "red";
export const batteryTone = (pct: number): BatteryTone => (pct >= 60 ? "green" : pct >= 35 ? "amber" : "red");

/** The text shown for a missing battery value: no pack attached, or a build that reports none. */
export const missingBatteryText = (d: Pick<DroneRecord, "packAttached" | "locked">): TextKey =>
  d.locked ? "lockedValues" : d.packAttached === false ? "noBatteryPack" : "batteryUnknown";

// ---------------------------------------------------------------- filters

export type StatusFilter = "all" | "online" | "offline";
export type LinkFilter = "all" | ConnectionKind;

export interface FleetFilters {
  query: string;
  status: StatusFilter;
  access: LinkFilter;
  module: string;
}

export const NO_FILTERS: FleetFilters = { query: "", status: "all", access: "all", module: "all" };

export const anyFilter = (f: FleetFilters) => f.query !== "" || f.status !== "all" || f.access !== "all" || f.module !== "all";

export interface FilterContext {
  names: Readonly<Record<string, string>>;
  routes: Readonly<Record<string, ConnectionKind>>;
  hidden: ReadonlySet<string>;
}

/** Whether the drone is listed under the filters. */
export function passesFilters(d: DroneRecord, f: FleetFilters, ctx: FilterContext): boolean {
  if (ctx.hidden.has(d.id)) return false;
  if (f.status !== "all" && d.status !== f.status) return false;
  if (f.access !== "all" && chooseRoute(d, (ctx.routes[d.id] ?? "auto") as Access)?.kind !== f.access) return false;
  if (f.module !== "all" && !d.modules.includes(f.module)) return false;
  const q = f.query.trim().toLowerCase();
  if (!q) return true;
  const text = [ctx.names[d.uuid.toLowerCase()] ?? "", d.name, d.id, d.group].join(" ").toLowerCase();
  return text.includes(q);
}
