// The workspace's saved configurations, kept on the workspace service. Changes show at once
// under a local id and are sent after; the service's answer re-keys the entry, and a refused
// change reloads the list from the service. Framework-free: the service and the active
// workspace are handed in.

import { useSyncExternalStore } from "react";
import type { ConfigsAnswer, SavedConfig } from "../model/service";
import { get, post, type Get, type Post } from "../workspace/client";
import { workspace } from "../workspace/state";
import { defaultValues } from "../model/settings";
import { equalConfig, filterSettings, localId, type Settings } from "./values";

export const NO_ACTIVE_WORKSPACE = "no active workspace";

/** A saved configuration as the page holds it; its settings are kept apart, by id. */
export interface ConfigEntry {
  id: string;
  name: string;
  note?: string;
  /** Where it was saved from: a drone's short id, a configuration's or file's name. */
  source?: string;
  from?: "drone" | "file";
  /** When it was saved on this page (ms since the epoch). */
  saved?: number;
  /** How many settings it holds. */
  values: number;
  /** Its camera profile. */
  camera: string;
  usedBy: string[];
}

export interface ConfigsSnapshot {
  list: ConfigEntry[];
  /** Settings by configuration id. */
  settings: ReadonlyMap<string, Settings>;
  /** The workspace the list belongs to. */
  workspace: string | null;
  loaded: boolean;
}

export interface ConfigsDeps {
  get: Get;
  post: Post;
  active: () => string | null;
  /** Calls back when the active workspace may have changed; answers the function that stops it. */
  watch: (fn: () => void) => () => void;
}

export const isLocalId = (id: string) => id.startsWith("local-");

/** The page's entry for a configuration of the service, keeping the page-only fields of an older one. */
export function entryOf(c: Pick<SavedConfig, "id" | "name">, settings: Settings, before?: ConfigEntry): ConfigEntry {
  return {
    note: before?.note,
    source: before?.source,
    from: before?.from,
    saved: before?.saved,
    usedBy: before?.usedBy ?? [],
    id: c.id,
    name: c.name,
    values: Object.keys(settings).length,
    camera: settings["camera.profile"] ?? "",
  };
}

const EMPTY: ConfigsSnapshot = { list: [], settings: new Map(), workspace: null, loaded: false };

export class ConfigsStore {
  private snap: ConfigsSnapshot = EMPTY;
  private readonly listeners = new Set<() => void>();
  private subscribers = 0;
  private unwatch: (() => void) | null = null;
  private loading: Promise<void> | null = null;
  private loadAgain = false;
  /** Local id → the service id its first save answers with. */
  private readonly saving = new Map<string, Promise<string | null>>();
  /** Ids an entry had before the service gave it another one. */
  private readonly renamed = new Map<string, string>();

  constructor(private readonly deps: ConfigsDeps) {}

  snapshot = (): ConfigsSnapshot => this.snap;

  /** The first subscriber loads the list and follows the active workspace. */
  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    if (this.subscribers++ === 0) {
      this.unwatch = this.deps.watch(() => void this.load());
      void this.load();
    }
    let done = false;
    return () => {
      if (done) return;
      done = true;
      this.listeners.delete(fn);
      if (--this.subscribers === 0) {
        this.unwatch?.();
        this.unwatch = null;
      }
    };
  };

  private set(p: Partial<ConfigsSnapshot>) {
    this.snap = { ...this.snap, ...p };
    for (const fn of [...this.listeners]) fn();
  }

  /** The settings of a configuration; one without settings reads as the defaults. */
  settingsOf(id: string): Settings {
    const s = this.snap.settings.get(this.current(id));
    return s && Object.keys(s).length ? s : defaultValues();
  }

  /** The first saved configuration whose settings equal a drone's values. */
  equalTo(values: Readonly<Settings>): ConfigEntry | null {
    return equalConfig(this.snap.list, (id) => this.settingsOf(id), values);
  }

  find(id: string): ConfigEntry | undefined {
    return this.snap.list.find((c) => c.id === this.current(id));
  }

  /** The id an entry has now, following the ids the service gave it since. */
  current(id: string): string {
    const seen = new Set<string>();
    while (this.renamed.has(id) && !seen.has(id)) {
      seen.add(id);
      id = this.renamed.get(id)!;
    }
    return id;
  }

  // ---------------------------------------------------------------- loading

  /**
   * Loads the active workspace's list: once per workspace unless forced, one load at a time.
   * A failed load leaves the list as it was.
   */
  load(force = false): Promise<void> {
    const ws = this.deps.active();
    if (this.loading) {
      this.loadAgain ||= force || ws !== this.snap.workspace;
      return this.loading;
    }
    if (ws === null) {
      if (this.snap.workspace !== null || this.snap.list.length) this.set({ ...EMPTY });
      return Promise.resolve();
    }
    if (!force && this.snap.loaded && this.snap.workspace === ws) return Promise.resolve();
    const run = this.fetch(ws).finally(() => {
      this.loading = null;
      if (this.loadAgain) {
        this.loadAgain = false;
        void this.load(true);
      }
    });
    this.loading = run;
    return run;
  }

  private async fetch(ws: string): Promise<void> {
    let answer: ConfigsAnswer;
    try {
      answer = await this.deps.get("configs/", { workspace: ws });
    } catch {
      return;
    }
    if (this.deps.active() !== ws) {
      this.loadAgain = true;
      return;
    }
    const sameWorkspace = this.snap.workspace === ws;
    const byName = new Map(sameWorkspace ? this.snap.list.map((c) => [c.name, c]) : []);
    const settings = new Map<string, Settings>();
    const list: ConfigEntry[] = [];
    for (const c of answer.configs ?? []) {
      const s = filterSettings(c.settings ?? {});
      settings.set(c.id, s);
      list.push(entryOf(c, s, byName.get(c.name)));
    }
    // Entries whose first save is still on its way stay until it answers.
    if (sameWorkspace) {
      for (const c of this.snap.list) {
        if (isLocalId(c.id) && this.saving.has(c.id) && !list.some((x) => x.name === c.name)) {
          list.push(c);
          settings.set(c.id, this.snap.settings.get(c.id) ?? {});
        }
      }
    }
    this.set({ list, settings, workspace: ws, loaded: true });
  }

  private reload() {
    void this.load(true);
  }

  // ---------------------------------------------------------------- changes

  private freeLocalId(name: string): string {
    const base = localId(name);
    let id = base;
    for (let n = 2; this.find(id); n++) id = `${base}-${n}`;
    return id;
  }

  private put(entry: ConfigEntry, settings: Settings, replacing?: string) {
    const map = new Map(this.snap.settings);
    if (replacing !== undefined) map.delete(replacing);
    map.set(entry.id, settings);
    const at = replacing !== undefined ? this.snap.list.findIndex((c) => c.id === replacing) : -1;
    const list = at >= 0 ? this.snap.list.map((c, i) => (i === at ? entry : c)) : [...this.snap.list, entry];
    this.set({ list, settings: map });
  }

  private rekey(was: string, id: string, name: string) {
    const from = this.current(was);
    const old = this.find(from);
    if (!old) return;
    const settings = this.snap.settings.get(from) ?? {};
    if (from !== id) this.renamed.set(from, id);
    this.put({ ...old, id, name }, settings, from);
  }


  /** Whether a change can be saved now: there is an active workspace. */
  canSave(): boolean {
    return this.deps.active() !== null;
  }

  private requireWorkspace(): string {
    const ws = this.deps.active();
    if (!ws) throw new Error(NO_ACTIVE_WORKSPACE);
    return ws;
  }

  /** Adds a configuration at once under a local id; the service's answer gives it its own. */
  async add(entry: Omit<ConfigEntry, "id"> & { id?: string }, values: Readonly<Settings>): Promise<ConfigEntry> {
    const ws = this.requireWorkspace();
    const settings = filterSettings(values);
    const local = { ...entry, id: this.freeLocalId(entry.name), values: Object.keys(settings).length, camera: settings["camera.profile"] ?? "" };
    this.put(local, settings);
    const request = this.deps.post("configs/save/", { workspace: ws, id: null, name: local.name, settings });
    const serviceId = request.then(
      (a) => a.id,
      () => null,
    );
    this.saving.set(local.id, serviceId);
    try {
      const a = await request;
      const now = this.find(local.id);
      // A rename made while the first save was on its way keeps its new name.
      if (now) this.rekey(local.id, a.id, now.name === local.name ? a.name : now.name);
      return { ...local, id: a.id, name: a.name };
    } catch (e) {
      this.reload();
      throw e;
    } finally {
      this.saving.delete(local.id);
    }
  }

  /** The service's id of an entry: a local one waits for its first save to answer. */
  private async serviceId(id: string): Promise<string | null> {
    if (!isLocalId(id)) return id;
    return (await this.saving.get(id)) ?? null;
  }

  /** Changes a configuration at once; an answer with another id re-keys it. */
  async update(id: string, entry: Omit<ConfigEntry, "id">, values: Readonly<Settings>): Promise<ConfigEntry> {
    const ws = this.requireWorkspace();
    const settings = filterSettings(values);
    const at = this.current(id);
    const next: ConfigEntry = { ...entry, id: at, values: Object.keys(settings).length, camera: settings["camera.profile"] ?? "" };
    this.put(next, settings, this.find(at) ? at : undefined);
    try {
      const sid = await this.serviceId(at);
      const now = this.current(at);
      const a = await this.deps.post("configs/save/", { workspace: ws, id: sid, name: next.name, settings });
      const latest = this.current(now);
      if (a.id !== latest || this.find(latest)?.name !== a.name) this.rekey(latest, a.id, a.name);
      return { ...next, id: a.id, name: a.name };
    } catch (e) {
      this.reload();
      throw e;
    }
  }

  /** Drops a configuration at once and deletes it on the service. */
  async remove(id: string): Promise<void> {
    const at = this.current(id);
    if (this.find(at)) {
      const settings = new Map(this.snap.settings);
      settings.delete(at);
      this.set({ list: this.snap.list.filter((c) => c.id !== at), settings });
    }
    try {
      const sid = await this.serviceId(at);
      if (sid === null) return; // never reached the service
      await this.deps.post("configs/delete/", { id: sid });
    } catch (e) {
      this.reload();
      throw e;
    }
  }
}

export const configs = new ConfigsStore({
  get,
  post,
  active: () => workspace.state.active,
  watch: (fn) => {
    let last = workspace.state.active;
    return workspace.store.subscribe(() => {
      const now = workspace.state.active;
      if (now !== last) {
        last = now;
        fn();
      }
    });
  },
});

export const useConfigs = (): ConfigsSnapshot => useSyncExternalStore(configs.subscribe, configs.snapshot, configs.snapshot);
