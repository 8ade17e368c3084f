// The page's own records: what the stores hold and the pages show. Records of the
// backend's answers live in lib/contract.ts, the workspace service's in service/src/api.ts.

import type { SettingField } from "../lib/contract";

export type DroneStatus = "online" | "offline";
export type ConnectionKind = "ethernet" | "wifi" | "public" | "starlink";
export type Access = "auto" | ConnectionKind;
export type ConfigRead = "ok" | "locked" | "unavailable";
export type ModuleId = "corvel" | "wendra" | "hoxley" | "ludrin";

/** One way the page can reach a drone. */
export interface Connection {
  kind: ConnectionKind;
  address: string;
  latencyMs: number;
  reachable: boolean;
  iface?: string;
}

/** One drone as the page shows it; replaced as a whole on every change. */
export interface DroneRecord {
  uuid: string;
  id: string;
  name: string;
  group: string;
  board: string;
  status: DroneStatus;
  connections: Connection[];
  access: Access;
  lastSeenMin: number;
  linkQuality: number;
  battery: number | null;
  packAttached?: boolean | null;
  tempC: number | null;
  cpuPct: number | null;
  altitudeM: number | null;
  vspeedMs: number | null;
  rollDeg: number | null;
  pitchDeg: number | null;
  headingDeg: number | null;
  speedMs: number | null;
  voltageV: number | null;
  currentA: number | null;
  throttlePct: number | null;
  flightMin: number | null;
  mavlink: boolean;
  camera: boolean;
  cameraLive: boolean;
  password: boolean;
  uiUnlocked: boolean;
  sdLocked: boolean;
  buildDate?: string;
  lat: number;
  lng: number;
  noGps?: boolean;
  pred?: { lat: number; lng: number };
  pubAddr: string | null;
  pubExpiresMin: number | null;
  modules: string[];
  builds: Record<string, string>;
  config?: string;
  configRead?: ConfigRead;
  configValues?: Record<string, string>;
  configFields?: Record<string, SettingField>;
  unpolled: boolean;
  /** Asked to restart and not answering again yet. */
  restarting?: boolean;
  /** Shut down from this page and not answering again since. */
  shutDown?: boolean;
  /** Its module service asks for a password this workstation has not given: telemetry is unknown. */
  locked?: boolean;
  /** Back from offline, and its telemetry not read again yet. */
  stale?: boolean;
}

export type Level = "ok" | "info" | "warn" | "crit";

/** One line of the activity feed. */
export interface ActivityRecord {
  id: string;
  kind: string;
  level: Level;
  title: string;
  detail: string;
  tags: string[];
  /** Local time "HH:MM". */
  time: string;
  /** Local date, e.g. "Aug 13, 2026". */
  date: string;
  notice?: boolean;
  read?: boolean;
  /** Milliseconds since the epoch, for ordering; 0 when the record has no time. */
  at: number;
}

/** An activity the page records on the workspace service. */
export interface ActivityDraft {
  kind: string;
  level: Level;
  title: string;
  detail: string;
  tags: string[];
}
