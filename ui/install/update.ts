// Update mode of the install flow: one section per updatable module, the module switches, and
// which drones each module's build goes to. Pure functions only.

import { UPDATABLE } from "../fleet/flags";
import type { ModuleId } from "../model/types";

/** A usable target as update mode sees it. */
export interface UpdateTarget {
  id: string;
  /** The modules it runs. */
  modules: readonly string[];
  /** The updatable modules with a newer build waiting for it. */
  pending: readonly ModuleId[];
}

/** The modules switched on, in the order they were switched on: the last one is the primary. */
export interface Switches {
  on: ModuleId[];
}

/** One section per updatable module that any usable target runs, corvel first. */
export const updateSections = (targets: readonly UpdateTarget[]): ModuleId[] => UPDATABLE.filter((m) => targets.some((d) => d.modules.includes(m)));

/** At opening: the modules with a pending update on any target, corvel the primary when it is on. */
export function openingSwitches(sections: readonly ModuleId[], targets: readonly UpdateTarget[]): Switches {
  const on = sections.filter((m) => targets.some((d) => d.pending.includes(m)));
  if (!on.length && sections.length) on.push(sections[0]);
  // Switched on in reverse so that the first section (corvel) is the primary.
  return { on: [...on].reverse() };
}

export const primaryOf = (s: Switches): ModuleId | null => s.on.at(-1) ?? null;

/** Switching a module on makes it the primary; the last module left on stays on. */
export function toggle(s: Switches, m: ModuleId): Switches {
  if (s.on.includes(m)) return s.on.length > 1 ? { on: s.on.filter((x) => x !== m) } : s;
  return { on: [...s.on, m] };
}

export interface Assignment {
  /** The switches once modules left without drones were switched off. */
  switches: Switches;
  /** Short ids of the drones each on module's build goes to. */
  drones: Partial<Record<ModuleId, string[]>>;
}

/**
 * Which module each drone is updated in. With one module on it takes every drone; otherwise a
 * drone goes to the first module (the primary, then the others in section order) with a
 * pending update for it, else the first of them it runs, else the primary. A primary left
 * without drones switches every other module off; any other module left without drones is
 * switched off, one at a time, until none is.
 */
export function assign(sections: readonly ModuleId[], switches: Switches, targets: readonly UpdateTarget[]): Assignment {
  let s: Switches = { on: switches.on.filter((m) => sections.includes(m)) };
  for (;;) {
    const primary = primaryOf(s);
    if (!primary) return { switches: s, drones: {} };
    const on = sections.filter((m) => s.on.includes(m));
    if (on.length === 1) return { switches: s, drones: { [primary]: targets.map((d) => d.id) } };
    const order = [primary, ...on.filter((m) => m !== primary)];
    const drones: Partial<Record<ModuleId, string[]>> = {};
    for (const m of order) drones[m] = [];
    for (const d of targets) {
      const m = order.find((x) => d.pending.includes(x)) ?? order.find((x) => d.modules.includes(x)) ?? primary;
      drones[m]!.push(d.id);
    }
    if (!drones[primary]!.length) {
      s = { on: [primary] };
      continue;
    }
    const empty = order.find((m) => m !== primary && !drones[m]!.length);
    if (!empty) return { switches: s, drones };
    s = { on: s.on.filter((m) => m !== empty) };
  }
}
