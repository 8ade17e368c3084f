// The active workspace's public drone addresses and the records they are bound to: kept in
// line with the workspace's list, added and removed from the page, and the public connection
// each bound record shows.

import { normaliseHost } from "../lib/host";
import type { Connection, DroneRecord } from "../model/types";
import { get, post } from "../workspace/client";
import { workspace } from "../workspace/state";
import { mergeConnections, pendingUuid, placeholderRecord } from "./records";
import { INVALID_HOST, SYNC_MS, type FleetCore, type FleetWorkspace } from "./core";

/** Whether a public address answered for its drone, and when it last did. */
export interface Verification {
  ok: boolean;
  at: number;
}

export class WorkspaceBinding {
  // Keyed by public address.
  private readonly listed = new Set<string>();
  private readonly keys = new Map<string, string>();
  private readonly verified = new Map<string, Verification>();
  /** Workspace address → uuid of the record it is bound to. */
  private readonly bound = new Map<string, string>();

  private syncing = false;
  private syncedWorkspace: string | null = null;
  private syncedAt = -Infinity;

  /** `sweep` runs a sweep soon, so that an added drone is looked for at once. */
  constructor(
    private readonly core: FleetCore,
    private readonly sweep: () => void,
  ) {}

  /** Whether the address is on the active workspace's list. */
  has(address: string): boolean {
    return this.listed.has(address);
  }

  addresses(): string[] {
    return [...this.listed];
  }

  keyOf(address: string): string | undefined {
    return this.keys.get(address);
  }

  setKey(address: string, key: string) {
    this.keys.set(address, key);
  }

  verification(address: string): Verification | undefined {
    return this.verified.get(address);
  }

  verify(address: string, v: Verification) {
    this.verified.set(address, v);
  }

  /** The uuid of the record bound to a workspace address. */
  boundTo(address: string): string | undefined {
    return this.bound.get(address);
  }

  /** The workspace address bound to a record. */
  boundAddress(uuid: string): string | null {
    for (const [a, u] of this.bound) if (u === uuid) return a;
    return null;
  }

  /** Whether a workspace address is bound to the record. */
  isWorkspaceDrone(uuid: string): boolean {
    return this.boundAddress(uuid) !== null;
  }

  /** One public connection: to the drone's own open address, else to its workspace address. */
  publicConnections(r: DroneRecord): Connection[] {
    const others = r.connections.filter((c) => c.kind !== "public");
    const to = r.pubAddr ?? this.boundAddress(r.uuid);
    if (!to) return others.length === r.connections.length ? r.connections : others;
    const had = r.connections.find((c) => c.kind === "public" && c.address === to);
    const pub: Connection = { kind: "public", address: to, latencyMs: r.pubAddr ? 0 : had?.latencyMs ?? 0, reachable: this.verified.get(to)?.ok ?? false };
    return mergeConnections([...others, pub]);
  }

  /** Brings the bound addresses in line with the active workspace's list (at most every 30 s unless forced). */
  async sync(force: boolean): Promise<void> {
    const { deps } = this.core;
    if (this.core.given()) return;
    const ws = deps.workspace.active();
    if (ws !== this.syncedWorkspace) {
      for (const a of [...this.listed]) this.unbind(a, false);
      this.syncedWorkspace = ws;
      this.syncedAt = -Infinity;
      this.core.set({ drones: this.core.drones() });
    }
    if (!ws || this.syncing || (!force && deps.now() - this.syncedAt < SYNC_MS)) return;
    this.syncing = true;
    let again = false;
    try {
      const list = await deps.workspace.list(ws);
      if (deps.workspace.active() !== ws) {
        again = true;
        return;
      }
      const listed = new Set(list.map((p) => p.address));
      for (const a of [...this.listed]) if (!listed.has(a)) this.unbind(a, false);
      for (const p of list) this.bind(p.address, p.key ?? null, true);
      this.syncedAt = deps.now();
      this.core.set({ drones: this.core.drones().map((d) => this.core.rebuild(d)) });
    } catch {
      /* the addresses stay as they were */
    } finally {
      this.syncing = false;
    }
    if (again) await this.sync(true);
  }

  /**
   * Binds a workspace address to the record of its key (or its pending record), adding a
   * placeholder when there is none yet and `place` is set.
   */
  bind(address: string, key: string | null, place: boolean) {
    const uuid = key ?? pendingUuid(address);
    const older = this.bound.get(address);
    if (older !== undefined && older !== uuid) this.unbind(address, true);
    const other = this.boundAddress(uuid);
    if (other !== null && other !== address) this.unbind(other, false);
    this.listed.add(address);
    if (key) this.keys.set(address, key);
    this.bound.set(address, uuid);
    if (!place) return;
    let drones = this.core.drones();
    if (!drones.some((d) => d.uuid === uuid)) {
      // A key's pending record gives way to the drone's own.
      drones = [...drones.filter((d) => d.uuid !== pendingUuid(address)), placeholderRecord(address, key)];
    }
    this.core.place(drones.map((d) => (d.uuid === uuid ? this.core.rebuild(d) : d)));
  }

  /** The address leaves the workspace set (or, `keep`, only its record); records left without a connection go. */
  private unbind(address: string, keep: boolean) {
    const uuid = this.bound.get(address);
    this.bound.delete(address);
    if (!keep) {
      this.listed.delete(address);
      this.keys.delete(address);
      this.verified.delete(address);
    }
    if (uuid === undefined) return;
    const drones: DroneRecord[] = [];
    for (const d of this.core.drones()) {
      if (d.uuid !== uuid) {
        drones.push(d);
        continue;
      }
      const connections = d.connections.filter((c) => c.kind !== "public");
      if (!connections.length && !d.pubAddr) {
        this.core.forget(uuid);
        continue;
      }
      drones.push(connections.length === d.connections.length ? d : { ...d, connections });
    }
    this.core.place(drones);
  }

  /** Adds a drone by its public address to the active workspace; answers its record. */
  async add(text: string): Promise<DroneRecord> {
    const { deps } = this.core;
    const host = normaliseHost(text);
    if (!host) throw new Error(INVALID_HOST);
    // A given fleet has no workspace behind it: the drone is added to the list alone.
    if (this.core.given()) {
      const existing = this.core.drones().find((d) => d.connections.some((c) => c.address === host));
      if (existing) return existing;
      const r = placeholderRecord(host, null);
      this.bound.set(host, r.uuid);
      this.core.set({ drones: [...this.core.drones(), r] });
      return r;
    }
    const ws = deps.workspace.active();
    if (!ws) throw new Error("noWorkspaceYet");
    const a = await deps.workspace.add(ws, host, null);
    const address = a.address || host;
    let key = a.key ?? this.keys.get(address) ?? null;
    if (!key) key = await this.identify(ws, address);
    this.bind(address, key, true);
    this.core.set({ state: "live" });
    const added = this.core.record(this.bound.get(address)!) ?? placeholderRecord(address, key);
    this.sweep();
    return added;
  }

  /**
   * Asks the drone at a new address who it is, so that it appears under its own name from the
   * start rather than being renamed at the next sweep; registers its key with the workspace.
   * Null when it does not say (offline, or only its module services answer).
   */
  private async identify(ws: string, address: string): Promise<string | null> {
    const { deps } = this.core;
    let key: string;
    try {
      key = (await deps.invoke("discover_drone", { address })).hkey;
    } catch {
      return null;
    }
    this.verified.set(address, { ok: true, at: deps.now() });
    try {
      const a = await deps.workspace.add(ws, address, key);
      return a.key ?? key;
    } catch {
      // The sweep registers it again.
      return key;
    }
  }

  /** Removes a drone bound to a workspace address from the workspace; false for any other drone. */
  async remove(uuid: string): Promise<boolean> {
    const { deps } = this.core;
    const address = this.boundAddress(uuid);
    if (address === null) return false;
    if (this.core.given()) {
      this.bound.delete(address);
      this.core.set({ drones: this.core.drones().filter((d) => d.uuid !== uuid) });
      return true;
    }
    const ws = deps.workspace.active();
    if (!ws) return false;
    await deps.workspace.remove(ws, address);
    this.unbind(address, false);
    this.core.set({ drones: this.core.drones() });
    return true;
  }
}

/** The page's workspace: the active workspace's public drone addresses on the workspace service. */
export const pageWorkspace: FleetWorkspace = {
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
