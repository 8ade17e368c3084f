// The status poll: every live drone each tick, at most a few at a time, with the slower reads
// (modules, settings, the public address, the SD card) each on its own cadence. Keeps what the
// answers tell beyond one answer: module and settings reads, restarts, shut-downs, the track
// the ground speed comes from, and when each drone's telemetry was last read.

import type { ModuleProbe, PollOutcome, PublicAccessRecord } from "../lib/contract";
import type { DroneRecord } from "../model/types";
import {
  commandAddress,
  probedModules,
  publicChanges,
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
import { Restarts, ShutDowns } from "./restarts";
import { MODULES_MS, POLL_LANES, PUBLIC_MS, SD_MS, SETTINGS_MS, soft, type FleetCore } from "./core";

interface Stamps {
  modules: number;
  sd: number;
  settings: number;
  pub: number;
}
const NEVER: Stamps = { modules: -Infinity, sd: -Infinity, settings: -Infinity, pub: -Infinity };

interface Cycle {
  queue: string[];
  running: number;
  /** Every drone the cycle has taken in, each read at most once per cycle. */
  members: Set<string>;
}

export class PollScheduler {
  // Keyed by record uuid.
  private readonly stamps = new Map<string, Stamps>();
  private readonly moduleCache = new Map<string, string[]>();
  private readonly settingsCache = new Map<string, Changes>();
  /** Recent positions, for the ground speed. */
  private readonly tracks = new Map<string, Track>();
  private readonly restarts = new Restarts();
  private readonly shutDowns = new ShutDowns();
  /** When each drone's telemetry was last read (an answer that carried values). */
  private readonly valuesRead = new Map<string, number>();

  private cycle: Cycle | null = null;
  private lanes = 0;
  private readonly inFlight = new Map<string, number>();
  private readonly results = new Map<string, Changes>();

  constructor(private readonly core: FleetCore) {}

  /**
   * A timed cycle: every live drone not already being polled, at most POLL_LANES at a time.
   * A drone whose previous poll still runs is skipped, so one that hangs never holds up the
   * others; a cycle that is still working through the fleet is not started again, but what it
   * has read so far is applied.
   */
  tick() {
    if (this.core.given()) return;
    // The polls finished since the last tick are drawn together, once per tick, even while a
    // long cycle is still working through a large fleet.
    this.flush();
    if (this.cycle && this.cycle.queue.length) {
      this.readNewcomersFirst(this.cycle);
      return;
    }
    const queue = this.core.drones().filter((d) => this.pollable(d) && !this.inFlight.has(d.uuid)).map((d) => d.uuid);
    if (!queue.length) {
      this.cycle = null;
      return;
    }
    this.cycle = { queue, running: 0, members: new Set(queue) };
    this.pump();
  }

  /**
   * Drones listed since the cycle began and never read yet go to the head of its queue: in a
   * large fleet a cycle takes a minute or more, which a drone just found should not wait out
   * before its first read.
   */
  private readNewcomersFirst(c: Cycle) {
    const newcomers = this.core
      .drones()
      .filter((d) => d.unpolled && this.pollable(d) && !this.inFlight.has(d.uuid) && !c.members.has(d.uuid))
      .map((d) => d.uuid);
    if (!newcomers.length) return;
    for (const u of newcomers) c.members.add(u);
    c.queue.unshift(...newcomers);
    this.pump();
  }

  private pollable(d: DroneRecord) {
    return d.status !== "offline" && d.connections.some((c) => c.reachable);
  }

  private pump() {
    const c = this.cycle;
    while (c && c.queue.length && this.lanes < POLL_LANES) {
      const uuid = c.queue.shift()!;
      const d = this.core.record(uuid);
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
    const d = this.core.record(uuid);
    if (!d || this.core.given() || !this.pollable(d)) return;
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
    const d = this.core.record(uuid);
    if (!d || this.core.given()) return;
    this.restarts.mark(uuid, this.core.deps.now(), d.linkQuality);
    this.redraw(uuid);
  }

  /** The drone was shut down from this page: its silence from now on is what was asked for. */
  markShutDown(uuid: string) {
    const d = this.core.record(uuid);
    if (!d || this.core.given()) return;
    this.shutDowns.mark(uuid, this.core.deps.now());
    this.redraw(uuid);
  }

  private redraw(uuid: string) {
    this.core.set({ drones: this.core.drones().map((x) => (x.uuid === uuid ? this.core.rebuild(x) : x)) });
  }

  /** When the drone's telemetry was last read; null when it never was during this run. */
  valuesAt(uuid: string): number | null {
    return this.valuesRead.get(uuid) ?? null;
  }

  /** The modules last read from the drone, if any were. */
  modulesOf(uuid: string): string[] | undefined {
    return this.moduleCache.get(uuid);
  }

  /** Modules read by someone else (the public-address check). */
  keepModules(uuid: string, ids: string[]) {
    this.moduleCache.set(uuid, ids);
  }

  /** The drone went quiet: a restart or shut-down is no longer answered, its track ends. */
  lost(uuid: string) {
    this.restarts.silence(uuid);
    this.shutDowns.silence(uuid);
    this.tracks.delete(uuid);
  }

  forget(uuid: string) {
    this.moduleCache.delete(uuid);
    this.settingsCache.delete(uuid);
    this.stamps.delete(uuid);
    this.results.delete(uuid);
    this.tracks.delete(uuid);
    this.restarts.forget(uuid);
    this.shutDowns.forget(uuid);
    this.valuesRead.delete(uuid);
  }

  /** The changes with the module and settings reads kept for the drone on top of them. */
  withReads(uuid: string, changes: Changes): Changes {
    const mods = this.moduleCache.get(uuid);
    const cfg = this.settingsCache.get(uuid);
    if (!mods && !cfg) return changes;
    return mods ? { ...changes, modules: mods, ...cfg } : { ...changes, ...cfg };
  }

  /** A fresh record (changed in place) with its restart and shut-down marks. */
  withMarks(r: DroneRecord): DroneRecord {
    const restart = this.restarts.view(r.uuid, this.core.deps.now());
    if (restart.heldLink !== null) r.linkQuality = restart.heldLink;
    if (restart.restarting) r.restarting = true;
    else if (r.restarting) delete r.restarting;
    if (this.shutDowns.has(r.uuid)) r.shutDown = true;
    else if (r.shutDown) delete r.shutDown;
    return r;
  }

  private async pollOne(d: DroneRecord, forced: boolean): Promise<void> {
    const uuid = d.uuid;
    this.inFlight.set(uuid, (this.inFlight.get(uuid) ?? 0) + 1);
    try {
      const { now, invoke: inv } = this.core.deps;
      const t = now();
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
      let answeredAt = t;
      const [status, modules, settings, pub] = await Promise.all([
        soft<PollOutcome>(inv("poll_drone", { addresses })).then((o) => {
          answeredAt = now();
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
    const inv = this.core.deps.invoke;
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
    const results = this.takeResults();
    this.core.set({ drones: this.core.drones().map((d) => (results.has(d.uuid) ? this.core.rebuild(d, results.get(d.uuid)!) : d)) });
  }

  /** The finished polls' changes not applied yet, for a caller that applies them with its own. */
  takeResults(): Map<string, Changes> {
    const results = new Map(this.results);
    this.results.clear();
    return results;
  }
}
