// The fleet store: one record per drone, kept current by the discovery sweep (every 10 s)
// and the status poll cycle (every 2.5 s), merged with the active workspace's public drone
// addresses. Framework-free: the clock, the timers, the backend and the workspace service are
// handed in, so tests drive it with fake time. The work is done by its parts (the poll
// scheduler, the sweep, the workspace binding); this is what the views see of them.

import { useSyncExternalStore } from "react";
import { invoke as bridgeInvoke } from "../lib/bridge";
import type { DroneRecord } from "../model/types";
import { droneNames } from "../workspace/names";
import { applyChanges, keepIfSame, type Changes } from "./records";
import { PollScheduler } from "./polls";
import { Sweep } from "./sweep";
import { WorkspaceBinding, pageWorkspace } from "./binding";
import { POLL_MS, SWEEP_MS, type FleetCore, type FleetDeps, type FleetSnapshot } from "./core";

export * from "./core";

type Listener = () => void;

export class FleetStore {
  private snap: FleetSnapshot;
  private readonly listeners = new Set<Listener>();
  private active = 0;
  private stopTimers: (() => void) | null = null;

  private readonly polls: PollScheduler;
  private readonly sweeper: Sweep;
  private readonly binding: WorkspaceBinding;

  constructor(private readonly deps: FleetDeps) {
    this.snap = { drones: [], state: "sweeping", subnets: null, scanning: false };
    const core: FleetCore = {
      deps,
      given: () => this.given(),
      drones: () => this.snap.drones,
      record: (uuid) => this.record(uuid),
      set: (p) => this.set(p),
      place: (drones) => void (this.snap = { ...this.snap, drones }),
      rebuild: (d, changes, old) => this.rebuild(d, changes, old),
      forget: (uuid) => this.forget(uuid),
    };
    this.polls = new PollScheduler(core);
    this.binding = new WorkspaceBinding(core, () => void this.sweep());
    this.sweeper = new Sweep(core, this.binding, this.polls);
  }

  /**
   * A fleet given whole by the backend the page runs on (sample mode's) rather than found:
   * shown as it is, with its drones' names.
   */
  showGiven(drones: DroneRecord[], names: Record<string, string>, subnets: string[]) {
    this.stop();
    droneNames.store.set(names);
    this.set({ drones, state: "mock", subnets, scanning: false });
  }

  /** Only a given fleet reads "mock": a found one reads "sweeping" or "live". */
  private given = () => this.snap.state === "mock";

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

  /** When the drone's telemetry was last read; null when it never was during this run. */
  valuesAt = (uuid: string): number | null => this.polls.valuesAt(uuid);

  private set(p: Partial<FleetSnapshot>) {
    this.snap = { ...this.snap, ...p };
    const start = typeof performance !== "undefined" ? performance.now() : 0;
    for (const fn of [...this.listeners]) fn();
    // The views redraw in a microtask queued by the listeners; this one runs after it, so the
    // measure ("fleet:update" in a performance trace) spans the whole redraw of a change.
    if (start && this.listeners.size && typeof performance.measure === "function") queueMicrotask(() => performance.measure("fleet:update", { start }));
  }

  /**
   * A record with its changes, cached reads and public connection applied; `old` itself
   * when nothing differs from it.
   */
  private rebuild(d: DroneRecord, changes: Changes = {}, old: DroneRecord = d): DroneRecord {
    // One new record, finished in place.
    const r = applyChanges(d, this.polls.withReads(d.uuid, changes));
    r.connections = this.binding.publicConnections(r);
    return keepIfSame(old, this.polls.withMarks(r));
  }

  private forget(uuid: string) {
    this.sweeper.forget(uuid);
    this.polls.forget(uuid);
  }

  private record(uuid: string): DroneRecord | undefined {
    // Indexed once per list: a poll cycle looks up every drone of a large fleet.
    if (this.indexed !== this.snap.drones) {
      this.indexed = this.snap.drones;
      this.byUuid = new Map();
      for (const d of this.snap.drones) if (!this.byUuid.has(d.uuid)) this.byUuid.set(d.uuid, d);
    }
    return this.byUuid.get(uuid);
  }
  private indexed: DroneRecord[] | null = null;
  private byUuid = new Map<string, DroneRecord>();

  private start() {
    if (this.given() || this.stopTimers) return;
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

  // ---------------------------------------------------------------- the parts' work

  /** One timed poll cycle (see PollScheduler). */
  pollCycle() {
    this.polls.tick();
  }

  /** Polls one drone now with every read due. */
  refresh(uuid: string): Promise<void> {
    return this.polls.refresh(uuid);
  }

  /** After a settings write: forget the drones' settings reads, then poll each at once. */
  refreshAfterWrite(uuids: string[]): Promise<void> {
    return this.polls.refreshAfterWrite(uuids);
  }

  /** The drone was asked to restart: it reads restarting until it answers again. */
  markRestarting(uuid: string) {
    this.polls.markRestarting(uuid);
  }

  /** The drone was shut down from this page: its silence from now on is what was asked for. */
  markShutDown(uuid: string) {
    this.polls.markShutDown(uuid);
  }

  /** One sweep: the backend's discovery and every public address, merged into the list. */
  sweep(): Promise<void> {
    return this.sweeper.run();
  }

  /** Brings the bound addresses in line with the active workspace's list (at most every 30 s unless forced). */
  syncWorkspace(force: boolean): Promise<void> {
    return this.binding.sync(force);
  }

  /** Adds a drone by its public address to the active workspace; answers its record. */
  add(text: string): Promise<DroneRecord> {
    return this.binding.add(text);
  }

  /** Removes a drone bound to a workspace address from the workspace; false for any other drone. */
  remove(uuid: string): Promise<boolean> {
    return this.binding.remove(uuid);
  }

  /** Whether a workspace address is bound to the record. */
  isWorkspaceDrone(uuid: string): boolean {
    return this.binding.isWorkspaceDrone(uuid);
  }
}

// ---------------------------------------------------------------- the page's store

export const fleet = new FleetStore({
  invoke: bridgeInvoke,
  now: () => Date.now(),
  every: (ms, fn) => {
    const id = window.setInterval(fn, ms);
    return () => window.clearInterval(id);
  },
  workspace: pageWorkspace,
});

/** The fleet, live: reading it runs the sweeps and polls while the caller is shown. */
export const useFleet = (): FleetSnapshot => useSyncExternalStore(fleet.subscribe, fleet.snapshot, fleet.snapshot);

/** The fleet as last known, without starting anything (the top bar's search). */
export const useKnownFleet = (): FleetSnapshot => useSyncExternalStore(fleet.watch, fleet.snapshot, fleet.snapshot);
