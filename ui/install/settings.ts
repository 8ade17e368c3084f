// The settings an install carries: a drone's current values or a saved configuration's,
// without the values that belong to one drone only.

import type { SettingsMap } from "../lib/contract";
import type { SavedConfig } from "../model/service";

/** Settings that identify one drone or its launch point; never carried to another drone. */
export const HELD_BACK = ["manage.hash", "manage.serial", "manage.uuid", "vision_gps.start_latitude", "vision_gps.start_longitude"];

export const heldBack = (key: string) => HELD_BACK.some((h) => key === h || key.startsWith(h + "."));

/** The values without the held-back keys. */
export function shareable(values: Readonly<SettingsMap>): SettingsMap {
  const out: SettingsMap = {};
  for (const [k, v] of Object.entries(values)) if (!heldBack(k)) out[k] = v;
  return out;
}

/** Same keys and values once both are filtered. */
export function sameSettings(a: Readonly<SettingsMap>, b: Readonly<SettingsMap>): boolean {
  const x = shareable(a);
  const y = shareable(b);
  const keys = Object.keys(x);
  return keys.length === Object.keys(y).length && keys.every((k) => Object.prototype.hasOwnProperty.call(y, k) && y[k] === x[k]);
}

/** The first saved configuration equal to a drone's values. */
export const equalConfig = (configs: readonly SavedConfig[], values: Readonly<SettingsMap>): SavedConfig | null => configs.find((c) => sameSettings(c.settings, values)) ?? null;
