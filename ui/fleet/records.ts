// Drone records as the fleet store builds them: from discovery's summaries, from the
// workspace's public addresses, and from each read of the status poll. Pure functions only;
// every change returns a new record and leaves the old one as it was.

import type { DroneStatusRecord, DroneSummary, ModuleProbe, PollOutcome, PublicAccessRecord, SettingValues, SettingsRead } from "../lib/contract";
import type { Access, Connection, ConnectionKind, DroneRecord } from "../model/types";

export const KIND_ORDER: readonly ConnectionKind[] = ["ethernet", "wifi", "public", "starlink"];
const rank = (k: ConnectionKind) => KIND_ORDER.indexOf(k);

/** One connection per kind (the reachable one, else the faster), ordered ethernet, wifi, public, starlink. */
export function mergeConnections(list: readonly Connection[]): Connection[] {
  const best = new Map<ConnectionKind, Connection>();
  for (const c of list) {
    const had = best.get(c.kind);
    if (!had || better(c, had)) best.set(c.kind, c);
  }
  return [...best.values()].sort((a, b) => rank(a.kind) - rank(b.kind));
}

function better(c: Connection, than: Connection): boolean {
  if (c.reachable !== than.reachable) return c.reachable;
  return c.latencyMs < than.latencyMs;
}

/**
 * The connection a command uses: for "auto" the first reachable one; for a pinned kind that
 * one when reachable, else the first reachable one, else the pinned one even though it is
 * unreachable.
 */
export function chooseRoute<C extends Pick<Connection, "kind" | "reachable">>(drone: { connections: readonly C[] }, access: Access = "auto"): C | null {
  const ordered = [...drone.connections].sort((a, b) => rank(a.kind) - rank(b.kind));
  const firstReachable = ordered.find((c) => c.reachable) ?? null;
  if (access === "auto") return firstReachable;
  const pinned = ordered.find((c) => c.kind === access) ?? null;
  if (pinned?.reachable) return pinned;
  return firstReachable ?? pinned;
}

/** A host as it goes before ":port" — an IPv6 literal in brackets. */
export const hostForPort = (host: string) => (host.includes(":") ? `[${host}]` : host);

/** "address:port" of the chosen route, only when that route is reachable. */
export function routeAddress(drone: Pick<DroneRecord, "connections">, access: Access, port: number): string | null {
  const c = chooseRoute(drone, access);
  return c?.reachable ? `${hostForPort(c.address)}:${port}` : null;
}

/** The address a one-address command sends: the chosen route's, only when reachable. */
export function commandAddress(drone: Pick<DroneRecord, "connections">, access: Access = "auto"): string | null {
  const c = chooseRoute(drone, access);
  return c?.reachable ? c.address : null;
}

/** Link quality from the lowest route latency; no routes → 0. */
export function linkQuality(latencies: readonly number[]): number {
  if (!latencies.length) return 0;
  const low = Math.min(...latencies);
  if (low <= 20) return 97;
  if (low <= 60) return 88;
  if (low <= 150) return 72;
  if (low <= 400) return 55;
  return 30;
}

// ---------------------------------------------------------------- names and hashes

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;

function fnv1a(state: number, text: string): number {
  let h = state;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, FNV_PRIME) >>> 0;
  }
  return h >>> 0;
}

const WORDS = [
  "Falcon", "Osprey", "Kestrel", "Harrier", "Condor", "Merlin", "Talon", "Raven", "Shrike", "Petrel", "Skua", "Kite",
  "Vector", "Vertex", "Apex", "Delta", "Rotor", "Pylon", "Nimbus", "Zenith", "Comet", "Vulcan", "Beacon", "Lancer",
];

/** The name a drone gets from a hex text (its hardware key, or an address hash): "Kestrel-042". */
export function generatedName(text: string): string {
  const hex = text.toLowerCase().replace(/[^0-9a-f]/g, "");
  if (!hex) return text || "Drone";
  const h = fnv1a(FNV_OFFSET, hex);
  const word = WORDS[h % 24];
  const n = Math.imul((h ^ 0x9e3779b9) >>> 0, FNV_PRIME) >>> 0;
  return `${word}-${String(n % 1000).padStart(3, "0")}`;
}

/** 32 hex digits derived from a host: four FNV-1a states of one running hash. */
export function addressHash(host: string): string {
  let h = FNV_OFFSET;
  let out = "";
  for (let i = 0; i < 4; i++) {
    h = fnv1a(h, `${host}:${i}`);
    out += h.toString(16).padStart(8, "0");
  }
  return out;
}

// ---------------------------------------------------------------- records from discovery

/** Every field a record starts with before anything has been read from the drone. */
export function blankRecord(uuid: string): DroneRecord {
  return {
    uuid,
    id: uuid.slice(0, 8).toUpperCase(),
    name: generatedName(uuid),
    group: "Discovered",
    board: "",
    status: "offline",
    connections: [],
    access: "auto",
    lastSeenMin: 0,
    linkQuality: 0,
    battery: null,
    tempC: null,
    cpuPct: null,
    altitudeM: null,
    vspeedMs: null,
    rollDeg: null,
    pitchDeg: null,
    headingDeg: null,
    speedMs: null,
    voltageV: null,
    currentA: null,
    throttlePct: null,
    flightMin: null,
    mavlink: false,
    camera: false,
    cameraLive: false,
    password: false,
    uiUnlocked: false,
    sdLocked: false,
    lat: 0,
    lng: 0,
    pubAddr: null,
    pubExpiresMin: null,
    modules: [],
    builds: {},
    unpolled: true,
  };
}

/** A drone record from one of discovery's drone summaries. */
export function recordFromSummary(s: DroneSummary): DroneRecord {
  const connections = mergeConnections(
    s.routes.map((r) => {
      const c: Connection = { kind: r.medium === "unknown" ? "ethernet" : r.medium, address: r.address, latencyMs: r.latency_ms, reachable: r.reachable };
      if (r.iface) c.iface = r.iface;
      return c;
    }),
  );
  return {
    ...blankRecord(s.hkey),
    status: s.online ? "online" : "offline",
    connections,
    lastSeenMin: Math.round(s.last_seen_s / 60),
    linkQuality: linkQuality(s.routes.map((r) => r.latency_ms)),
  };
}

export const pendingUuid = (host: string) => "pending:" + host;

/** The record of a workspace address before any drone has answered on it. */
export function placeholderRecord(host: string, key: string | null): DroneRecord {
  const hash = addressHash(host);
  const base = recordFromSummary({
    hkey: key ?? pendingUuid(host),
    routes: [{ address: host, latency_ms: 0, reachable: false, iface: "", medium: "public" }],
    online: false,
    last_seen_s: 0,
  });
  return {
    ...base,
    id: key ? base.id : "P-" + hash.slice(0, 6).toUpperCase(),
    // A known key names the drone as discovery will. Until the drone has said who it is, its
    // host is its name: a name made up from the address would change once it answers.
    name: key ? generatedName(key) : host,
    group: key ? "Discovered" : "Workspace",
    status: "offline",
    linkQuality: 0,
  };
}

// ---------------------------------------------------------------- answers of the status poll

export type Changes = Partial<DroneRecord>;

/** What one status answer changes. */
export function statusChanges(o: PollOutcome | null): Changes {
  if (!o || o.kind === "unreachable") return {};
  if (o.kind === "needs_password") return { unpolled: false, password: true, uiUnlocked: false, locked: true, stale: undefined };
  if (!o.reporting) return { unpolled: false, status: "online", locked: undefined, stale: undefined };
  return reportingChanges(o);
}

function reportingChanges(s: DroneStatusRecord): Changes {
  const c: Changes = {
    unpolled: false,
    status: "online",
    board: s.build_tag ?? "",
    packAttached: s.pack_attached,
    battery: s.battery_pct,
    voltageV: s.battery_v,
    currentA: s.current_a,
    tempC: s.temp_c,
    cpuPct: s.cpu_pct,
    altitudeM: s.altitude_m,
    vspeedMs: s.climb_ms,
    rollDeg: s.roll_deg,
    pitchDeg: s.pitch_deg,
    headingDeg: s.heading_deg,
    mavlink: s.mavlink,
    buildDate: s.build_date ?? undefined,
    camera: s.camera,
    cameraLive: s.camera_streaming,
    uiUnlocked: true,
    locked: undefined,
    stale: undefined,
  };
  if (s.sd_locked !== null) c.sdLocked = s.sd_locked;
  if (s.password_set !== null) c.password = s.password_set;
  if (s.lat !== null && s.lng !== null) {
    c.lat = s.lat;
    c.lng = s.lng;
    c.noGps = s.predicted;
    c.pred = s.predicted ? { lat: s.lat, lng: s.lng } : undefined;
  }
  return c;
}

/** Whether the status answer said anything about the SD card. */
export const statusHasSd = (o: PollOutcome | null) => o?.kind === "ok" && o.reporting && o.sd_locked !== null;

/** Module ids of a probe, when it reached the drone at all. */
export const probedModules = (p: ModuleProbe | null): string[] | null => (p && p.probed ? [...p.ids] : null);

export function publicChanges(p: PublicAccessRecord | null): Changes {
  if (!p) return {};
  if (!p.active) return { pubAddr: null, pubExpiresMin: null };
  return { pubAddr: p.host, pubExpiresMin: p.expires_in_s ? Math.round(p.expires_in_s / 60) : null };
}

export const sdChanges = (v: boolean | null | undefined): Changes => (typeof v === "boolean" ? { sdLocked: v } : {});

/** A settings read as record changes; `ok` reads are the ones worth keeping. */
export type SettingsOutcome = { ok: true; changes: Changes } | { ok: false; changes: Changes };

const lockedText = (e: unknown) => String(e ?? "").toLowerCase().includes("needs password");

export function settingsFromRead(r: SettingsRead): SettingsOutcome {
  return { ok: true, changes: { config: r.fingerprint, configRead: "ok", configValues: r.values ?? {}, configFields: r.schema } };
}

export function settingsFromValues(r: SettingValues): SettingsOutcome {
  return { ok: true, changes: { config: r.fingerprint, configRead: "ok", configValues: r.values ?? {} } };
}

/** The full read failed: the values-only fallback's answer, or the reason neither worked. */
export function settingsAfterFailure(firstError: unknown, fallback: { ok: SettingValues } | { error: unknown }): SettingsOutcome {
  if ("ok" in fallback) return settingsFromValues(fallback.ok);
  const locked = lockedText(fallback.error) || lockedText(firstError);
  return { ok: false, changes: { configRead: locked ? "locked" : "unavailable" } };
}

/** A values-only read that failed clears what the record knew about its settings. */
export function settingsValuesFailed(error: unknown): SettingsOutcome {
  return {
    ok: false,
    changes: { configRead: lockedText(error) ? "locked" : "unavailable", config: undefined, configValues: undefined, configFields: undefined },
  };
}

// ---------------------------------------------------------------- records compared

/**
 * Applies changes to a new record; fields set to undefined are left out. The record is built
 * without them rather than trimmed with `delete`, which would put it, and every record copied
 * from it, on the engine's slow path for objects: a large fleet rebuilds hundreds each cycle.
 */
export function applyChanges(d: DroneRecord, c: Changes): DroneRecord {
  const changes = c as Record<string, unknown>;
  const kept = d as unknown as Record<string, unknown>;
  let clears = false;
  let drops = false;
  for (const k in changes) {
    if (changes[k] !== undefined) continue;
    clears = true;
    if (k in kept) drops = true;
  }
  if (!clears) return { ...d, ...c };
  // Most changes clear fields the record does not have: those are simply not set.
  const next: Record<string, unknown> = drops ? {} : { ...kept };
  if (drops) for (const k in kept) if (!(k in changes)) next[k] = kept[k];
  for (const k in changes) if (changes[k] !== undefined) next[k] = changes[k];
  return next as unknown as DroneRecord;
}

/** Whether two plain values (numbers, texts, arrays, objects of them) are the same. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/** The old record when nothing in it changed, so that views can skip it by identity. */
export function keepIfSame(old: DroneRecord | undefined, next: DroneRecord): DroneRecord {
  return old && sameValue(old, next) ? old : next;
}

/** Marks every connection unreachable (a drone that discovery did not find). */
export const allUnreachable = (cs: readonly Connection[]) => cs.map((c) => (c.reachable ? { ...c, reachable: false } : c));
