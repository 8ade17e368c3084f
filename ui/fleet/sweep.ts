// The discovery sweep: the backend's discovery and a check of every public address, merged
// into the list by drone. A drone the sweep no longer finds reads offline, and is forgotten
// after three hours unless a workspace address is bound to it.

import type { Connection, DroneRecord } from "../model/types";
import { allUnreachable, mergeConnections, placeholderRecord, recordFromSummary } from "./records";
import { keepOrder } from "./order";
import { FORGET_MIN, VERIFIED_MS, soft, type FleetCore } from "./core";
import type { WorkspaceBinding } from "./binding";
import type { PollScheduler } from "./polls";

interface PublicResult {
  address: string;
  /** The drone itself answered (rather than only its module services). */
  identified: boolean;
  record: DroneRecord;
}

export class Sweep {
  /** When the sweep last found each record, by uuid. */
  private readonly lastFound = new Map<string, number>();
  private running = false;

  constructor(
    private readonly core: FleetCore,
    private readonly binding: WorkspaceBinding,
    private readonly polls: PollScheduler,
  ) {}

  forget(uuid: string) {
    this.lastFound.delete(uuid);
  }

  /** One sweep: the backend's discovery and every public address, merged into the list. */
  async run(): Promise<void> {
    const { core, binding } = this;
    if (this.running || core.given()) return;
    this.running = true;
    core.set({ scanning: true });
    try {
      await binding.sync(false);
      const addresses = this.publicAddresses();
      const [listed, ...found] = await Promise.all([core.deps.invoke("list_drones", { extraCidrs: [] }), ...addresses.map((a) => this.discoverPublic(a))]);
      const now = core.deps.now();
      const results = found.filter((f): f is PublicResult => f !== null && (binding.has(f.address) || this.belongsToRecord(f.address)));
      for (const f of results) {
        if (!f.identified || !binding.has(f.address)) continue;
        if (binding.keyOf(f.address) !== f.record.uuid) {
          const ws = core.deps.workspace.active();
          if (ws) {
            try {
              const a = await core.deps.workspace.add(ws, f.address, f.record.uuid);
              if (a.key) binding.setKey(f.address, a.key);
            } catch {
              /* registered again at the next sweep */
            }
          }
        }
        binding.bind(f.address, f.record.uuid, false);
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
      const before = new Map(core.drones().map((d) => [d.uuid, d]));
      const next: DroneRecord[] = [];
      for (const r of merged) {
        const old = before.get(r.uuid);
        if (old) {
          next.push({ ...old, connections: r.connections, status: r.status, lastSeenMin: r.lastSeenMin, linkQuality: r.linkQuality });
        } else {
          const mods = this.polls.modulesOf(r.uuid);
          next.push(mods ? { ...r, modules: mods } : r);
        }
      }
      for (const old of core.drones()) {
        if (at.has(old.uuid)) continue;
        const found = this.lastFound.get(old.uuid);
        const minutes = found === undefined ? old.lastSeenMin : Math.round((now - found) / 60_000);
        if (minutes >= FORGET_MIN && !binding.isWorkspaceDrone(old.uuid)) {
          core.forget(old.uuid);
          continue;
        }
        this.polls.lost(old.uuid);
        next.push({ ...old, status: "offline", lastSeenMin: minutes, linkQuality: 0, mavlink: false, battery: null, uiUnlocked: false, stale: true, connections: allUnreachable(old.connections) });
      }
      // The polls finished meanwhile land with the new list, in one change rather than two.
      const polled = this.polls.takeResults();
      const rebuilt = next.map((d) => core.rebuild(d, polled.get(d.uuid) ?? {}, before.get(d.uuid)));
      this.running = false;
      core.set({ drones: keepOrder(core.drones(), rebuilt), subnets: listed.subnets ?? [], state: "live", scanning: false });
      this.polls.tick();
    } catch {
      this.running = false;
      core.set({ state: "live", scanning: false });
    }
  }

  /** Workspace addresses, the drones' own open public addresses and every public connection's. */
  private publicAddresses(): string[] {
    const out = new Set(this.binding.addresses());
    for (const d of this.core.drones()) {
      if (d.pubAddr) out.add(d.pubAddr);
      for (const c of d.connections) if (c.kind === "public") out.add(c.address);
    }
    return [...out];
  }

  private hasPublic(d: DroneRecord, address: string): boolean {
    return d.pubAddr === address || d.connections.some((c) => c.kind === "public" && c.address === address);
  }

  private belongsToRecord(address: string): boolean {
    return this.binding.boundTo(address) !== undefined || this.core.drones().some((d) => this.hasPublic(d, address));
  }

  private recordForAddress(address: string): DroneRecord | undefined {
    const uuid = this.binding.boundTo(address);
    if (uuid) {
      const d = this.core.record(uuid);
      if (d) return d;
    }
    return this.core.drones().find((d) => this.hasPublic(d, address));
  }

  /** Who answers at a public address: the drone's own answer, else a module probe within the verification window. */
  private async discoverPublic(address: string): Promise<PublicResult | null> {
    const { deps } = this.core;
    const binding = this.binding;
    try {
      const s = await deps.invoke("discover_drone", { address });
      binding.verify(address, { ok: true, at: deps.now() });
      return { address, identified: true, record: recordFromSummary(s) };
    } catch {
      /* not identified: the module probe decides */
    }
    const existing = this.recordForAddress(address) ?? placeholderRecord(address, binding.keyOf(address) ?? null);
    const pub: Connection = { kind: "public", address, latencyMs: existing.connections.find((c) => c.kind === "public" && c.address === address)?.latencyMs ?? 0, reachable: true };
    const probe = await soft(deps.invoke("probe_modules", { addresses: [address] }));
    const now = deps.now();
    const last = binding.verification(address);
    const ids = probe?.probed ? probe.ids : [];
    let ok: boolean;
    if (ids.length) {
      ok = true;
      binding.verify(address, { ok, at: now });
    } else {
      ok = last !== undefined && Number.isFinite(last.at) && now - last.at < VERIFIED_MS;
      binding.verify(address, { ok, at: last?.at ?? -Infinity });
    }
    if (!ok) return null;
    if (probe?.probed) this.polls.keepModules(existing.uuid, [...probe.ids]);
    const connections = mergeConnections([...allUnreachable(existing.connections.filter((c) => c.kind !== "public")), pub]);
    return {
      address,
      identified: false,
      record: { ...existing, status: "online", lastSeenMin: 0, modules: probe?.probed ? [...probe.ids] : existing.modules, connections },
    };
  }
}
