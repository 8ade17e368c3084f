// The names operators gave their drones: kept on this workstation and on the service.

import { createStore, useStore, type Store } from "../lib/store";
import { readRaw, writeRaw } from "../lib/storage";
import { get, request } from "./client";

export const NAMES_KEY = "norvale-link.names.v2";

/** Names of the form an older release generated ("Falcon-Ridge-07"); they are not the user's. */
export const OLD_GENERATED = /^[A-Z][a-z]+(?:-[A-Z][a-z]+)?-\d{2}$/;

export function readStoredNames(): { names: Record<string, string>; dropped: boolean } {
  let raw: unknown = null;
  try {
    raw = JSON.parse(readRaw(NAMES_KEY) ?? "{}");
  } catch {
    raw = null;
  }
  const names: Record<string, string> = {};
  let dropped = false;
  if (raw && typeof raw === "object" && !Array.isArray(raw)) {
    for (const [k, v] of Object.entries(raw as Record<string, unknown>)) {
      if (typeof v !== "string") continue;
      if (OLD_GENERATED.test(v)) dropped = true;
      else names[k] = v;
    }
  }
  return { names, dropped };
}

export class DroneNames {
  readonly store: Store<Record<string, string>>;
  private lastAsked: string | null = null;
  private started = false;

  constructor(initial: Record<string, string> = {}) {
    this.store = createStore(initial);
  }

  /** At the first use: the stored names less old generated ones, then the service's. */
  start(keys: string[] = []) {
    if (this.started) return;
    this.started = true;
    const { names, dropped } = readStoredNames();
    if (dropped) writeRaw(NAMES_KEY, JSON.stringify(names));
    this.store.set(names);
    void this.ask(keys, true);
  }

  /** Subscribing is what reads the stored names the first time. */
  subscribe = (fn: () => void): (() => void) => {
    this.start();
    return this.store.subscribe(fn);
  };

  /** Asks the service again when the set of listed drones changed. */
  async ask(keys: string[], force = false): Promise<void> {
    const list = [...new Set(keys.map((k) => k.toLowerCase()))].sort().join(",");
    if (!force && (!list || list === this.lastAsked)) return;
    this.lastAsked = list;
    try {
      const a = await get("drones/names/", { keys: list || undefined });
      const names = a?.names && typeof a.names === "object" ? a.names : {};
      this.store.set(names);
      writeRaw(NAMES_KEY, JSON.stringify(names));
    } catch {
      /* names stay as they were */
    }
  }

  /** Sets a drone's name: trimmed, empty removes it; then tells the service. */
  set(hkey: string, name: string) {
    const key = hkey.toLowerCase();
    const trimmed = name.trim();
    const cur = this.store.get();
    if ((cur[key] ?? "") === trimmed) return;
    const next = { ...cur };
    if (trimmed) next[key] = trimmed;
    else delete next[key];
    this.store.set(next);
    writeRaw(NAMES_KEY, JSON.stringify(next));
    void request("POST drones/:hkey/name/", { params: { hkey: key }, body: { name: trimmed } }).catch(() => undefined);
  }
}

export const droneNames = new DroneNames();
const view: Store<Record<string, string>> = { get: () => droneNames.store.get(), set: () => undefined, subscribe: droneNames.subscribe };
export const useDroneNames = () => useStore(view);

/** The name a drone is shown by: the user's over the generated one. */
export const shownName = (names: Record<string, string>, d: { uuid: string; name: string }) => names[d.uuid.toLowerCase()] || d.name;
