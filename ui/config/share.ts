// Carrying out a share: copy one drone's settings to others through the backend, or write a
// saved configuration (or a file's values) to each receiver. Every step is recorded in the
// activity feed; written drones are read again, and shown with their new values meanwhile.

import type { T } from "../i18n";
import type { Invoke } from "../lib/bridge";
import type { ActivityDraft, DroneRecord } from "../model/types";
import { commandAddress } from "../fleet/records";
import { filterSettings, type Settings } from "./values";

/** Where the values of a share come from. */
export type ShareSource =
  | { kind: "drone"; drone: DroneRecord; /** its equal configuration's name, else its fingerprint */ configName: string }
  | { kind: "config"; name: string; settings: Settings }
  | { kind: "file"; name: string; values: Settings };

export interface ShareDeps {
  invoke: Invoke;
  t: T;
  record: (draft: ActivityDraft) => void;
  /** Reads the drones' settings again after a write. */
  refresh: (uuids: string[]) => Promise<void>;
  /** Shows a drone's new values on this page until they are read back. */
  patch: (id: string, values: Partial<DroneRecord>) => void;
  /** Stops showing the local values of drones that have been read again. */
  unpatch: (ids: string[]) => void;
  /** The name a drone is shown by. */
  nameOf: (d: DroneRecord) => string;
}

/** How the activity feed names a share's source: a drone by its configuration and its name. */
export function sourceTitle(s: ShareSource, nameOf: (d: DroneRecord) => string): string {
  return s.kind === "drone" ? (s.configName ? `${s.configName} (${nameOf(s.drone)})` : nameOf(s.drone)) : s.name;
}

const errorString = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));

/** Writes the source's values to the receivers (the source drone itself is never one). */
export async function carryOutShare(source: ShareSource, receivers: readonly DroneRecord[], deps: ShareDeps): Promise<void> {
  const { t } = deps;
  const targets = source.kind === "drone" ? receivers.filter((d) => d.uuid !== source.drone.uuid) : [...receivers];
  if (!targets.length) return;
  const ids = targets.map((d) => d.id);
  deps.record({
    kind: "config",
    level: "ok",
    // Drones by name in the title; the short ids stay in the tags for the search.
    title: `${sourceTitle(source, deps.nameOf)} → ${targets.map(deps.nameOf).join(", ")}`,
    detail: t("queuedFor", { action: t("shareConfig"), n: targets.length }),
    tags: ids,
  });
  if (source.kind === "drone") await copyFromDrone(source.drone, targets, deps);
  else await writeValues(source.kind === "config" ? source.settings : source.values, targets, deps);
}

const failed = (t: T, list: string, detail: string): ActivityDraft => ({
  kind: "config",
  level: "crit",
  title: t("configCopyFailed", { list }),
  detail,
  tags: [],
});

async function copyFromDrone(from: DroneRecord, targets: readonly DroneRecord[], deps: ShareDeps) {
  const { t } = deps;
  const source = commandAddress(from, from.access);
  if (!source) {
    deps.record(failed(t, "—", t("cfgNoRouteToSource")));
    return;
  }
  const routed = targets.map((d) => ({ d, address: commandAddress(d, d.access) })).filter((r): r is { d: DroneRecord; address: string } => r.address !== null);
  let result;
  try {
    result = await deps.invoke("copy_settings", { from: source, to: routed.map((r) => r.address) });
  } catch (e) {
    deps.record(failed(t, "—", errorString(e)));
    return;
  }
  const okAddresses = new Set(result.results.filter((r) => r.ok).map((r) => r.address));
  const bad = result.results.filter((r) => !r.ok);
  const written = routed.filter((r) => okAddresses.has(r.address)).map((r) => r.d);
  const shared = filterSettings(from.configValues ?? {});
  for (const d of written) deps.patch(d.id, { config: from.config, configValues: { ...(d.configValues ?? {}), ...shared } });
  if (okAddresses.size && result.held.length) {
    deps.record({ kind: "config", level: "info", title: t("configHeldBack", { n: result.held.length }), detail: result.held.join(", "), tags: [from.id] });
  }
  const named = (address: string) => {
    const d = routed.find((r) => r.address === address)?.d;
    return d ? deps.nameOf(d) : address;
  };
  if (bad.length) deps.record(failed(t, bad.map((r) => named(r.address)).join(", "), bad[0].error));
  await settle(routed.map((r) => r.d), written, deps);
}

async function writeValues(values: Settings, targets: readonly DroneRecord[], deps: ShareDeps) {
  const { t } = deps;
  const settings = filterSettings(values);
  const outcomes = await Promise.all(
    targets.map(async (d) => {
      const address = commandAddress(d, d.access);
      if (!address) return { d, error: t("noRoute") };
      try {
        await deps.invoke("write_settings", { address, values: settings });
        return { d, error: null };
      } catch (e) {
        return { d, error: errorString(e) };
      }
    }),
  );
  const written = outcomes.filter((o) => o.error === null).map((o) => o.d);
  const bad = outcomes.filter((o) => o.error !== null);
  for (const d of written) deps.patch(d.id, { configValues: { ...(d.configValues ?? {}), ...settings } });
  if (bad.length) {
    const detail = `${t("cfgSettingsRefused")}: ${bad[0].error}`;
    deps.record(failed(t, bad.map((o) => deps.nameOf(o.d)).join(", "), detail));
  }
  await settle(written, written, deps);
}

/** Reads the written drones again; once read, their local values give way to what the drones say. */
async function settle(asked: readonly DroneRecord[], written: readonly DroneRecord[], deps: ShareDeps) {
  if (!asked.length) return;
  try {
    await deps.refresh(asked.map((d) => d.uuid));
  } finally {
    deps.unpatch(written.map((d) => d.id));
  }
}
