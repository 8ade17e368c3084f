// The builds offered to the workspace as the install flow lists them: cleaned label, version,
// the modules a build carries, which one is the latest of its module, and its dates.

import type { Build } from "../model/service";
import type { ModuleId } from "../model/types";
import { buildLabel, buildVersion } from "../lib/buildLabel";

export interface BuildEntry {
  /** The name as the service gives it: what is assigned and installed. */
  raw: string;
  /** The cleaned label. */
  name: string;
  version: string;
  modules: ModuleId[];
  /** The module it updates: wendra when it carries wendra, else corvel. */
  module: ModuleId;
  /** The first build of its module in the service's order. */
  latest: boolean;
  /** The release date as given ("2026-10-28"), or null. */
  released: string | null;
  /** The update date when it differs from the release date, else null. */
  updated: string | null;
}

/** The modules a raw name carries: corvel and wendra by name, corvel always. */
export function buildModules(raw: string): ModuleId[] {
  const lower = raw.toLowerCase();
  const out: ModuleId[] = [];
  if (lower.includes("corvel")) out.push("corvel");
  if (lower.includes("wendra")) out.push("wendra");
  if (!out.includes("corvel")) out.push("corvel");
  return out;
}

export function buildEntries(builds: readonly Build[]): BuildEntry[] {
  const seen = new Set<ModuleId>();
  return builds.map((b) => {
    const modules = buildModules(b.name);
    const module: ModuleId = modules.includes("wendra") ? "wendra" : "corvel";
    const latest = !seen.has(module);
    seen.add(module);
    const released = b.released || null;
    const updated = b.updated && b.updated !== b.released ? b.updated : null;
    return { raw: b.name, name: buildLabel(b.name), version: buildVersion(b.name), modules, module, latest, released, updated };
  });
}

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * A date as the build list shows it: short month name, two-digit day and year in the viewer's
 * language; "—" when there is none or it cannot be read.
 */
export function shownDate(value: string | null | undefined, locale: string): string {
  if (!value) return "—";
  const m = DATE_ONLY.exec(value.trim());
  // A bare date is a calendar day, the same in every time zone.
  const when = m ? new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))) : new Date(value);
  if (Number.isNaN(when.getTime())) return "—";
  return new Intl.DateTimeFormat(locale, { month: "short", day: "2-digit", year: "numeric", ...(m ? { timeZone: "UTC" } : {}) }).format(when);
}

/** The label of a build in a module's select: its name, " · " and its release date. */
export const buildOption = (b: BuildEntry, locale: string) => `${b.name} · ${shownDate(b.released, locale)}`;
