// The fleet store: one record per drone, kept current by the discovery sweep (every 10 s)
// and the status poll cycle (every 2.5 s), merged with the active workspace's public drone
// addresses. Framework-free: the clock, the timers, the backend and the workspace service are
// handed in, so tests drive it with fake time.

import { useSyncExternalStore } from "react";
import { invoke as bridgeInvoke, isSampleMode, type Invoke } from "../lib/bridge";
import type { PollOutcome, PublicAccessRecord, ModuleProbe } from "../lib/contract";
import { normaliseHost } from "../lib/host";
import { sampleFleet } from "../model/sample";
import type { PublicDrone } from "../model/service";
import type { Connection, DroneRecord } from "../model/types";
import { droneNames } from "../workspace/names";
import { get, post } from "../workspace/client";
import { workspace } from "../workspace/state";
import {
  allUnreachable,
  applyChanges,
  commandAddress,
  keepIfSame,
  mergeConnections,
  pendingUuid,
  placeholderRecord,
  probedModules,
  publicChanges,
  recordFromSummary,
  sdChanges,
  settingsAfterFailure,
  settingsFromRead,
  settingsFromValues,
  settingsValuesFailed,
  statusChanges,
  statusHasSd,
  type Changes,
  type SettingsOutcome,
} from "./records";
import { addFix, groundSpeed, type Track } from "./motion";
import { keepOrder } from "./order";
import { Restarts, ShutDowns } from "./restarts";
import { POLL_MS } from "./age";

export type FleetState = "sweeping" | "mock" | "live";

export interface FleetSnapshot {
  drones: DroneRecord[];
  state: FleetState;
  /** The address ranges the last sweep searched; null before the first answer. */
  subnets: string[] | null;
  scanning: boolean;
}

export const SWEEP_MS = 10_000;
export { POLL_MS };
export const POLL_LANES = 6;
export const MODULES_MS = 4_000;
export const SD_MS = 3_000;
export const SETTINGS_MS = 5_000;
export const PUBLIC_MS = 10_000;
export const SYNC_MS = 30_000;
export const VERIFIED_MS = 45_000;
export const FORGET_MIN = 180;
export const INVALID_HOST = "enter a valid hostname or IP address";

/** The active workspace's public drone addresses, as the store needs them. */
export interface FleetWorkspace {
  active(): string | null;
  /** Calls back when the active workspace changes; answers the function that stops it. */
  watch(fn: () => void): () => void;
  list(ws: string): Promise<PublicDrone[]>;
  add(ws: string, address: string, key: string | null): Promise<PublicDrone>;
  remove(ws: string, address: string): Promise<void>;
}

export interface FleetDeps {
  invoke: Invoke;
  now: () => number;
  /** Runs fn every ms until the answered function is called. */
  every: (ms: number, fn: () => void) => () => void;
  /** No backend: the built-in sample fleet, no timers. */
  sample: () => boolean;
  workspace: FleetWorkspace;
}

interface Stamps {
  modules: number;
  sd: number;
  settings: number;
  pub: number;
}
const NEVER: Stamps = { modules: -Infinity, sd: -Infinity, settings: -Infinity, pub: -Infinity };

interface Verification {
  ok: boolean;
  at: number;
}

interface Cycle {
  queue: string[];
  running: number;
}

type Listener = () => void;

const soft = <A>(p: Promise<A>): Promise<A | null> => p.then(
  (v) => v,
  () => null,
);

export class FleetStore {
  private snap: FleetSnapshot;
  private readonly listeners = new Set<Listener>();
  private active = 0;
  private stopTimers: (() => void) | null = null;

  // Caches keyed by record uuid.
  private readonly lastFound = new Map<string, number>();
  private readonly moduleCache = new Map<string, string[]>();
  private readonly settingsCache = new Map<string, Changes>();
  private readonly stamps = new Map<string, Stamps>();
  /** Recent positions, for the ground speed. */
  private readonly tracks = new Map<string, Track>();
  private readonly restarts = new Restarts();
  private readonly shutDowns = new ShutDowns();
  /** When each drone's telemetry was last read (an answer that carried values). */
  private readonly valuesRead = new Map<string, number>();
  // Keyed by public address.
  private readonly wsAddresses = new Set<string>();
  private readonly wsKeys = new Map<string, string>();
  private readonly verified = new Map<string, Verification>();
  /** Workspace address → uuid of the record it is bound to. */
  private readonly bound = new Map<string, string>();

  private sweeping = false;
  private syncing = false;
  private syncedWorkspace: string | null = null;
  private syncedAt = -Infinity;

  private cycle: Cycle | null = null;
  private lanes = 0;
  private readonly inFlight = new Map<string, number>();
  private readonly results = new Map<string, Changes>();

  constructor(private readonly deps: FleetDeps) {
    if (deps.sample()) {
      const { drones, names } = sampleFleet();
      droneNames.store.set(names);
      this.snap = { drones, state: "mock", subnets: ["192.168.10.0/24", "192.168.20.0/24"], scanning: false };
    } else {
      this.snap = { drones: [], state: "sweeping", subnets: null, scanning: false };
    }
  }

  // ---------------------------------------------------------------- reading

  /** The current drones, state word, searched ranges and scanning flag. */
  snapshot = (): FleetSnapshot => this.snap;

  /** Subscribing runs the sweeps and polls: the first subscriber starts them, the last stops them. */
  subscribe = (fn: Listener): (() => void) => {
    this.listeners.add(fn);
    if (this.active++ === 0) this.start();
    let done = false;
    return () => {
      if (done) return;
      done = true;
      this.listeners.delete(fn);
      if (--this.active === 0) this.stop();
    };
  };

  /** Follows changes without running anything (views that only look at what is known). */
  watch = (fn: Listener): (() => void) => {
    this.listeners.add(fn);
    return () => void this.listeners.delete(fn);
  };

  private set(p: Partial<FleetSnapshot>) {
    this.snap = { ...this.snap, ...p };
    const start = typeof performance !== "undefined" ? performance.now() : 0;
    for (const fn of [...this.listeners]) fn();
    // The views redraw in a microtask queued by the listeners; this one runs after it, so the
    // measure ("fleet:update" in a performance trace) spans the whole redraw of a change.
    if (start && this.listeners.size && typeof performance.measure === "function") queueMicrotask(() => performance.measure("fleet:update", { start }));
  }

  private record(uuid: string): DroneRecord | undefined {
    return this.snap.drones.find((d) => d.uuid === uuid);
  }

  private start() {
    if (this.deps.sample() || this.stopTimers) return;
    const stopSweep = this.deps.every(SWEEP_MS, () => void this.sweep());
    const stopPoll = this.deps.every(POLL_MS, () => this.pollCycle());
    const unwatch = this.deps.workspace.watch(() => void this.syncWorkspace(true));
    this.stopTimers = () => {
      stopSweep();
      stopPoll();
      unwatch();
    };
    void this.sweep();
  }

  private stop() {
    this.stopTimers?.();
    this.stopTimers = null;
  }

  // ---------------------------------------------------------------- status poll

  /**
   * A timed cycle: every live drone not already being polled, at most POLL_LANES at a time.
   * A drone whose previous poll still runs is skipped, so one that hangs never holds up the
   * others; a cycle that is still working through the fleet is not started again, but what it
   * has read so far is applied.
   */
  pollCycle() {
    if (this.deps.sample()) return;
    // The polls finished since the last tick are drawn together, once per tick, even while a
    // long cycle is still working through a large fleet.
    this.flush();
    if (this.cycle && this.cycle.queue.length) return;
    const queue = this.snap.drones.filter((d) => this.pollable(d) && !this.inFlight.has(d.uuid)).map((d) => d.uuid);
    if (!queue.length) {
      this.cycle = null;
      return;
    }
    this.cycle = { queue, running: 0 };
    this.pump();
  }

  private pollable(d: DroneRecord) {
    return d.status !== "offline" && d.connections.some((c) => c.reachable);
  }

  private pump() {
    const c = this.cycle;
    while (c && c.queue.length && this.lanes < POLL_LANES) {
      const uuid = c.queue.shift()!;
      const d = this.record(uuid);
      if (!d || !this.pollable(d) || this.inFlight.has(uuid)) continue;
      this.lanes++;
      c.running++;
      void this.pollOne(d, false).finally(() => {
        this.lanes--;
        if (c === this.cycle) {
          c.running--;
          if (!c.queue.length && !c.running) {
            this.cycle = null;
            this.flush();
          }
        } else if (!this.cycle) {
          // A poll that outlived its cycle lands on its own.
          this.flush();
        }
        this.pump();
      });
    }
    if (c && c === this.cycle && !c.queue.length && !c.running) {
      this.cycle = null;
      this.flush();
    }
  }

  /** Polls one drone now with every read due; runs whatever else is going on. */
  async refresh(uuid: string): Promise<void> {
    const d = this.record(uuid);
    if (!d || this.deps.sample() || !this.pollable(d)) return;
    await this.pollOne(d, true);
    this.flush();
  }

  /** After a settings write: forget the drones' settings reads, then poll each at once. */
  async refreshAfterWrite(uuids: string[]): Promise<void> {
    for (const u of uuids) {
      this.settingsCache.delete(u);
      const s = this.stamps.get(u);
      if (s) this.stamps.set(u, { ...s, settings: -Infinity });
    }
    await Promise.all(uuids.map((u) => this.refresh(u)));
  }

  /**
   * The drone was asked to restart: it reads restarting until it answers again, and its link
   * keeps today's quality until its first answers are behind it.
   */
  markRestarting(uuid: string) {
    const d = this.record(uuid);
    if (!d || this.deps.sample()) return;
    this.restarts.mark(uuid, this.deps.now(), d.linkQuality);
    this.set({ drones: this.snap.drones.map((x) => (x.uuid === uuid ? this.rebuild(x) : x)) });
  }

  /** The drone was shut down from this page: its silence from now on is what was asked for. */
  markShutDown(uuid: string) {
    const d = this.record(uuid);
    if (!d || this.deps.sample()) return;
    this.shutDowns.mark(uuid, this.deps.now());
    this.set({ drones: this.snap.drones.map((x) => (x.uuid === uuid ? this.rebuild(x) : x)) });
  }

  /** When the drone's telemetry was last read; null when it never was during this run. */
  valuesAt = (uuid: string): number | null => this.valuesRead.get(uuid) ?? null;

  private async pollOne(d: DroneRecord, forced: boolean): Promise<void> {
    const uuid = d.uuid;
    this.inFlight.set(uuid, (this.inFlight.get(uuid) ?? 0) + 1);
    try {
      const t = this.deps.now();
      const s = this.stamps.get(uuid) ?? NEVER;
      const due = {
        modules: forced || t - s.modules >= MODULES_MS,
        sd: forced || t - s.sd >= SD_MS,
        settings: forced || t - s.settings >= SETTINGS_MS,
        pub: forced || t - s.pub >= PUBLIC_MS,
      };
      this.stamps.set(uuid, {
        modules: due.modules ? t : s.modules,
        sd: due.sd ? t : s.sd,
        settings: due.settings ? t : s.settings,
        pub: due.pub ? t : s.pub,
      });
      const addresses = d.connections.map((c) => c.address);
      const one = commandAddress(d);
      const inv = this.deps.invoke;
      let answeredAt = t;
      const [status, modules, settings, pub] = await Promise.all([
        soft<PollOutcome>(inv("poll_drone", { addresses })).then((o) => {
          answeredAt = this.deps.now();
          return o;
        }),
        due.modules ? soft<ModuleProbe>(inv("probe_modules", { addresses })) : null,
        due.settings && one ? this.readSettings(uuid, one) : null,
        due.pub && one ? soft<PublicAccessRecord>(inv("pub_status", { address: one })) : null,
      ]);
      let sd: Changes = {};
      if (due.sd && one && !statusHasSd(status)) sd = sdChanges(await soft(inv("sd_locked", { address: one })));

      const ids = probedModules(modules);
      if (ids) this.moduleCache.set(uuid, ids);
      if (settings) {
        if (settings.ok) this.settingsCache.set(uuid, { ...(this.settingsCache.get(uuid) ?? {}), ...settings.changes });
        else this.settingsCache.delete(uuid);
      }
      const changes: Changes = {
        ...statusChanges(status),
        ...this.motion(uuid, status, answeredAt),
        ...(ids ? { modules: ids } : {}),
        ...sd,
        ...(settings?.changes ?? {}),
        ...publicChanges(pub),
      };
      this.results.set(uuid, { ...(this.results.get(uuid) ?? {}), ...changes });
    } finally {
      const left = (this.inFlight.get(uuid) ?? 1) - 1;
      if (left) this.inFlight.set(uuid, left);
      else this.inFlight.delete(uuid);
    }
  }

  /**
   * What an answer tells beyond its own fields: a restart that is over, and the ground speed
   * from this position and the ones before it.
   */
  private motion(uuid: string, status: PollOutcome | null, at: number): Changes {
    if (!status || status.kind === "unreachable") {
      this.restarts.silence(uuid);
      this.shutDowns.silence(uuid);
      return {};
    }
    this.restarts.answer(uuid, at);
    this.shutDowns.answer(uuid, at);
    if (status.kind !== "ok" || !status.reporting) return {};
    this.valuesRead.set(uuid, at);
    if (status.lat === null || status.lng === null) {
      this.tracks.delete(uuid);
      return { speedMs: null };
    }
    const track = addFix(this.tracks.get(uuid) ?? [], { lat: status.lat, lng: status.lng, at, predicted: status.predicted });
    this.tracks.set(uuid, track);
    return { speedMs: groundSpeed(track) };
  }

  /** Values only once the schema is known; else the full read, with the values as fallback. */
  private async readSettings(uuid: string, address: string): Promise<SettingsOutcome> {
    const inv = this.deps.invoke;
    if (this.settingsCache.get(uuid)?.configFields) {
      try {
        return settingsFromValues(await inv("read_setting_values", { address }));
      } catch (e) {
        return settingsValuesFailed(e);
      }
    }
    try {
      return settingsFromRead(await inv("read_settings", { address }));
    } catch (first) {
      try {
        return settingsAfterFailure(first, { ok: await inv("read_setting_values", { address }) });
      } catch (e) {
        return settingsAfterFailure(first, { error: e });
      }
    }
  }

  /** Applies the finished polls' changes; subscribers hear of it when any drone was polled. */
  private flush() {
    if (!this.results.size) return;
    const results = new Map(this.results);
    this.results.clear();
    const drones = this.snap.drones.map((d) => (results.has(d.uuid) ? this.rebuild(d, results.get(d.uuid)!) : d));
    this.set({ drones });
  }

  /**
   * A record with its changes, cached reads and public connection applied; `old` itself
   * when nothing differs from it.
   */
  private rebuild(d: DroneRecord, changes: Changes = {}, old: DroneRecord = d): DroneRecord {
    let r = applyChanges(d, changes);
    const mods = this.moduleCache.get(d.uuid);
    if (mods) r = { ...r, modules: mods };
    const cfg = this.settingsCache.get(d.uuid);
    if (cfg) r = applyChanges(r, cfg);
    r = { ...r, connections: this.publicConnections(r) };
    const restart = this.restarts.view(d.uuid, this.deps.now());
    if (restart.heldLink !== null) r.linkQuality = restart.heldLink;
    if (restart.restarting) r.restarting = true;
    else if (r.restarting) delete r.restarting;
    if (this.shutDowns.has(d.uuid)) r.shutDown = true;
    else if (r.shutDown) delete r.shutDown;
    return keepIfSame(old, r);
  }

  private isVerified(address: string) {
    return this.verified.get(address)?.ok ?? false;
  }

  private boundAddress(uuid: string): string | null {
    for (const [a, u] of this.bound) if (u === uuid) return a;
    return null;
  }

  /** One public connection: to the drone's own open address, else to its workspace address. */
  private publicConnections(r: DroneRecord): Connection[] {
    const others = r.connections.filter((c) => c.kind !== "public");
    const to = r.pubAddr ?? this.boundAddress(r.uuid);
    if (!to) return others.length === r.connections.length ? r.connections : others;
    const had = r.connections.find((c) => c.kind === "public" && c.address === to);
    const pub: Connection = { kind: "public", address: to, latencyMs: r.pubAddr ? 0 : had?.latencyMs ?? 0, reachable: this.isVerified(to) };
    return mergeConnections([...others, pub]);
  }

  // ---------------------------------------------------------------- discovery sweep

  /** One sweep: the backend's discovery and every public address, merged into the list. */
  async sweep(): Promise<void> {
    if (this.sweeping || this.deps.sample()) return;
    this.sweeping = true;
    this.set({ scanning: true });
    try {
      await this.syncWorkspace(false);
      const addresses = this.publicAddresses();
      const inv = this.deps.invoke;
      const [listed, ...found] = await Promise.all([inv("list_drones", { extraCidrs: [] }), ...addresses.map((a) => this.discoverPublic(a))]);
      const now = this.deps.now();
      const results = found.filter((f): f is PublicResult => f !== null && (this.wsAddresses.has(f.address) || this.belongsToRecord(f.address)));
      for (const f of results) {
        if (!f.identified || !this.wsAddresses.has(f.address)) continue;
        if (this.wsKeys.get(f.address) !== f.record.uuid) {
          const ws = this.deps.workspace.active();
          if (ws) {
            try {
              const a = await this.deps.workspace.add(ws, f.address, f.record.uuid);
              if (a.key) this.wsKeys.set(f.address, a.key);
            } catch {
              /* registered again at the next sweep */
            }
          }
        }
        this.bind(f.address, f.record.uuid, false);
      }

      // Merge by uuid: backend drones in their order, then the public-address results.
      const merged: DroneRecord[] = [];
      const at = new Map<string, number>();
      for (const r of [...listed.drones.map(recordFromSummary), ...results.map((f) => f.record)]) {
        const i = at.get(r.uuid);
        if (i === undefined) {
          at.set(r.uuid, merged.length);
          merged.push(r);
          continue;
        }
        const first = merged[i];
        const connections = mergeConnections([...first.connections, ...r.connections]);
        merged[i] = { ...first, status: "online", lastSeenMin: 0, connections, linkQuality: Math.max(first.linkQuality, r.linkQuality) };
      }

      for (const r of merged) this.lastFound.set(r.uuid, now);
      const before = new Map(this.snap.drones.map((d) => [d.uuid, d]));
      const next: DroneRecord[] = [];
      for (const r of merged) {
        const old = before.get(r.uuid);
        if (old) {
          next.push({ ...old, connections: r.connections, status: r.status, lastSeenMin: r.lastSeenMin, linkQuality: r.linkQuality });
        } else {
          const mods = this.moduleCache.get(r.uuid);
          next.push(mods ? { ...r, modules: mods } : r);
        }
      }
      for (const old of this.snap.drones) {
        if (at.has(old.uuid)) continue;
        const found = this.lastFound.get(old.uuid);
        const minutes = found === undefined ? old.lastSeenMin : Math.round((now - found) / 60_000);
        if (minutes >= FORGET_MIN && !this.boundAddress(old.uuid)) {
          this.forget(old.uuid);
          continue;
        }
        this.restarts.silence(old.uuid);
        this.shutDowns.silence(old.uuid);
        this.tracks.delete(old.uuid);
        next.push({ ...old, status: "offline", lastSeenMin: minutes, linkQuality: 0, mavlink: false, battery: null, uiUnlocked: false, stale: true, connections: allUnreachable(old.connections) });
      }
      const rebuilt = next.map((d) => this.rebuild(d, {}, before.get(d.uuid)));
      this.set({ drones: keepOrder(this.snap.drones, rebuilt), subnets: listed.subnets ?? [], state: "live" });
      this.pollCycle();
    } catch {
      this.set({ state: "live" });
    } finally {
      this.sweeping = false;
      this.set({ scanning: false });
    }
  }

  /** Workspace addresses, the drones' own open public addresses and every public connection's. */
  private publicAddresses(): string[] {
    const out = new Set(this.wsAddresses);
    for (const d of this.snap.drones) {
      if (d.pubAddr) out.add(d.pubAddr);
      for (const c of d.connections) if (c.kind === "public") out.add(c.address);
    }
    return [...out];
  }

  private belongsToRecord(address: string): boolean {
    return this.bound.has(address) || this.snap.drones.some((d) => d.pubAddr === address || d.connections.some((c) => c.kind === "public" && c.address === address));
  }

  private recordForAddress(address: string): DroneRecord | undefined {
    const uuid = this.bound.get(address);
    if (uuid) {
      const d = this.record(uuid);
      if (d) return d;
    }
    return this.snap.drones.find((d) => d.pubAddr === address || d.connections.some((c) => c.kind === "public" && c.address === address));
  }

  /** Who answers at a public address: the drone's own answer, else a module probe within the verification window. */
  private async discoverPublic(address: string): Promise<PublicResult | null> {
    const inv = this.deps.invoke;
    try {
      const s = await inv("discover_drone", { address });
      this.verified.set(address, { ok: true, at: this.deps.now() });
      return { address, identified: true, record: recordFromSummary(s) };
    } catch {
      /* not identified: the module probe decides */
    }
    const existing = this.recordForAddress(address) ?? placeholderRecord(address, this.wsKeys.get(address) ?? null);
    const pub: Connection = { kind: "public", address, latencyMs: existing.connections.find((c) => c.kind === "public" && c.address === address)?.latencyMs ?? 0, reachable: true };
    const probe = await soft(inv("probe_modules", { addresses: [address] }));
    const now = this.deps.now();
    const last = this.verified.get(address);
    const ids = probe?.probed ? probe.ids : [];
    let ok: boolean;
    if (ids.length) {
      ok = true;
      this.verified.set(address, { ok, at: now });
    } else {
      ok = last !== undefined && Number.isFinite(last.at) && now - last.at < VERIFIED_MS;
      this.verified.set(address, { ok, at: last?.at ?? -Infinity });
    }
    if (!ok) return null;
    if (probe?.probed) this.moduleCache.set(existing.uuid, [...probe.ids]);
    const connections = mergeConnections([...allUnreachable(existing.connections.filter((c) => c.kind !== "public")), pub]);
    return {
      address,
      identified: false,
      record: { ...existing, status: "online", lastSeenMin: 0, modules: probe?.probed ? [...probe.ids] : existing.modules, connections },
    };
  }

  private forget(uuid: string) {
    this.lastFound.delete(uuid);
    this.moduleCache.delete(uuid);
    this.settingsCache.delete(uuid);
    this.stamps.delete(uuid);
    this.results.delete(uuid);
    this.tracks.delete(uuid);
    this.restarts.forget(uuid);
    this.shutDowns.forget(uuid);
    this.valuesRead.delete(uuid);
  }

  // ---------------------------------------------------------------- workspace addresses

  /** Brings the bound addresses in line with the active workspace's list (at most every 30 s unless forced). */
  async syncWorkspace(force: boolean): Promise<void> {
    if (this.deps.sample()) return;
    const ws = this.deps.workspace.active();
    if (ws !== this.syncedWorkspace) {
      for (const a of [...this.wsAddresses]) this.unbind(a, false);
      this.syncedWorkspace = ws;
      this.syncedAt = -Infinity;
      this.set({ drones: this.snap.drones });
    }
    if (!ws || this.syncing || (!force && this.deps.now() - this.syncedAt < SYNC_MS)) return;
    this.syncing = true;
    let again = false;
    try {
      const list = await this.deps.workspace.list(ws);
      if (this.deps.workspace.active() !== ws) {
        again = true;
        return;
      }
      const listed = new Set(list.map((p) => p.address));
      for (const a of [...this.wsAddresses]) if (!listed.has(a)) this.unbind(a, false);
      for (const p of list) this.bind(p.address, p.key ?? null, true);
      this.syncedAt = this.deps.now();
      this.set({ drones: this.snap.drones.map((d) => this.rebuild(d)) });
    } catch {
      /* the addresses stay as they were */
    } finally {
      this.syncing = false;
    }
    if (again) await this.syncWorkspace(true);
  }

  /**
   * Binds a workspace address to the record of its key (or its pending record), adding a
   * placeholder when there is none yet and `place` is set.
   */
  private bind(address: string, key: string | null, place: boolean) {
    const uuid = key ?? pendingUuid(address);
    const older = this.bound.get(address);
    if (older !== undefined && older !== uuid) this.unbind(address, true);
    const other = this.boundAddress(uuid);
    if (other !== null && other !== address) this.unbind(other, false);
    this.wsAddresses.add(address);
    if (key) this.wsKeys.set(address, key);
    this.bound.set(address, uuid);
    if (!place) return;
    let drones = this.snap.drones;
    if (!drones.some((d) => d.uuid === uuid)) {
      // A key's pending record gives way to the drone's own.
      drones = [...drones.filter((d) => d.uuid !== pendingUuid(address)), placeholderRecord(address, key)];
    }
    this.snap = { ...this.snap, drones: drones.map((d) => (d.uuid === uuid ? this.rebuild(d) : d)) };
  }

  /** The address leaves the workspace set (or, `keep`, only its record); records left without a connection go. */
  private unbind(address: string, keep: boolean) {
    const uuid = this.bound.get(address);
    this.bound.delete(address);
    if (!keep) {
      this.wsAddresses.delete(address);
      this.wsKeys.delete(address);
      this.verified.delete(address);
    }
    if (uuid === undefined) return;
    const drones: DroneRecord[] = [];
    for (const d of this.snap.drones) {
      if (d.uuid !== uuid) {
        drones.push(d);
        continue;
      }
      const connections = d.connections.filter((c) => c.kind !== "public");
      if (!connections.length && !d.pubAddr) {
        this.forget(uuid);
        continue;
      }
      drones.push(connections.length === d.connections.length ? d : { ...d, connections });
    }
    this.snap = { ...this.snap, drones };
  }

  // ---------------------------------------------------------------- adding and removing

  /** Adds a drone by its public address to the active workspace; answers its record. */
  async add(text: string): Promise<DroneRecord> {
    const host = normaliseHost(text);
    if (!host) throw new Error(INVALID_HOST);
    if (this.deps.sample()) {
      const existing = this.snap.drones.find((d) => d.connections.some((c) => c.address === host));
      if (existing) return existing;
      const r = placeholderRecord(host, null);
      this.bound.set(host, r.uuid);
      this.set({ drones: [...this.snap.drones, r] });
      return r;
    }
    const ws = this.deps.workspace.active();
    if (!ws) throw new Error("noWorkspaceYet");
    const a = await this.deps.workspace.add(ws, host, null);
    const address = a.address || host;
    let key = a.key ?? this.wsKeys.get(address) ?? null;
    if (!key) key = await this.identify(ws, address);
    this.bind(address, key, true);
    this.set({ state: "live" });
    const added = this.record(this.bound.get(address)!) ?? placeholderRecord(address, key);
    void this.sweep();
    return added;
  }

  /**
   * Asks the drone at a new address who it is, so that it appears under its own name from the
   * start rather than being renamed at the next sweep; registers its key with the workspace.
   * Null when it does not say (offline, or only its module services answer).
   */
  private async identify(ws: string, address: string): Promise<string | null> {
    let key: string;
    try {
      key = (await this.deps.invoke("discover_drone", { address })).hkey;
    } catch {
      return null;
    }
    this.verified.set(address, { ok: true, at: this.deps.now() });
    try {
      const a = await this.deps.workspace.add(ws, address, key);
      return a.key ?? key;
    } catch {
      // The sweep registers it again.
      return key;
    }
  }

  /** Removes a drone bound to a workspace address from the workspace; false for any other drone. */
  async remove(uuid: string): Promise<boolean> {
    const address = this.boundAddress(uuid);
    if (address === null) return false;
    if (this.deps.sample()) {
      this.bound.delete(address);
      this.set({ drones: this.snap.drones.filter((d) => d.uuid !== uuid) });
      return true;
    }
    const ws = this.deps.workspace.active();
    if (!ws) return false;
    await this.deps.workspace.remove(ws, address);
    this.unbind(address, false);
    this.set({ drones: this.snap.drones });
    return true;
  }

  /** Whether a workspace address is bound to the record. */
  isWorkspaceDrone(uuid: string): boolean {
    return this.boundAddress(uuid) !== null;
  }
}

interface PublicResult {
  address: string;
  /** The drone itself answered (rather than only its module services). */
  identified: boolean;
  record: DroneRecord;
}


// ---------------------------------------------------------------- the page's store

const browserWorkspace: FleetWorkspace = {
  active: () => workspace.store.get().active,
  watch(fn) {
    let last = workspace.store.get().active;
    return workspace.store.subscribe(() => {
      const now = workspace.store.get().active;
      if (now !== last) {
        last = now;
        fn();
      }
    });
  },
  async list(ws) {
    const a = await get("drones/public/", { workspace: ws, by: workspace.email() });
    return Array.isArray(a?.drones) ? a.drones : [];
  },
  add: (ws, address, key) => post("drones/public/", { workspace: ws, address, key, by: workspace.email() }),
  async remove(ws, address) {
    await post("drones/public/delete/", { workspace: ws, address, by: workspace.email() });
  },
};

export const fleet = new FleetStore({
  invoke: bridgeInvoke,
  now: () => Date.now(),
  every: (ms, fn) => {
    const id = window.setInterval(fn, ms);
    return () => window.clearInterval(id);
  },
  sample: isSampleMode,
  workspace: browserWorkspace,
});

/** The fleet, live: reading it runs the sweeps and polls while the caller is shown. */
export const useFleet = (): FleetSnapshot => useSyncExternalStore(fleet.subscribe, fleet.snapshot, fleet.snapshot);

/** The fleet as last known, without starting anything (the top bar's search). */
export const useKnownFleet = (): FleetSnapshot => useSyncExternalStore(fleet.watch, fleet.snapshot, fleet.snapshot);
