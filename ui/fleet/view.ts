// How the overview, the drawer and the camera word a drone's values. Pure functions.

import type { TextKey } from "../i18n";
import { buildLabel } from "../lib/buildLabel";
import type { Connection, ConnectionKind, DroneRecord } from "../model/types";

export const KIND_TEXT: Record<ConnectionKind, TextKey> = { ethernet: "ethernet", wifi: "wifi", public: "public", starlink: "starlink" };

/** The drone's sub-line: installed build and board, or a note on what is known. */
export function droneSubline(d: Pick<DroneRecord, "board" | "modules" | "status" | "unpolled">, installedBuild: string | undefined): { text: string } | { key: "discovering" } {
  const label = installedBuild ? buildLabel(installedBuild) : "";
  const board = d.board.replace(/^corvel-/i, "");
  if (label && board) return { text: label.toLowerCase() === board.toLowerCase() ? label : `${label} · ${board}` };
  if (label || board) return { text: label || board };
  const known = d.modules.length > 0 || !d.unpolled;
  return known || d.status === "offline" ? { text: "—" } : { key: "discovering" };
}

/** A chip's address: a long public address is cut to its first 10 characters. */
export function chipAddress(c: Pick<Connection, "kind" | "address">): string {
  return c.kind === "public" && c.address.length > 13 ? c.address.slice(0, 10) + "..." : c.address;
}

/** A chip's tooltip: kind, interface, address and "(Offline)" when unreachable. */
export function chipTooltip(c: Omit<Connection, "latencyMs">, kindName: string, offline: string): string {
  return [kindName, c.iface, c.address, c.reachable ? null : `(${offline})`].filter(Boolean).join(" · ");
}

/** Hours left of a public address, rounded; null when it has no limit. */
export const expiryHours = (minutes: number | null): number | null => (minutes === null ? null : Math.round(minutes / 60));

/** A reading with at most one decimal. */
export function reading(v: number | null | undefined): string {
  if (v === null || v === undefined || !Number.isFinite(v)) return "—";
  const r = Math.round(v * 10) / 10;
  return Object.is(r, -0) ? "0" : String(r);
}

/** A reading with "+" before a positive value. */
export function signedReading(v: number | null | undefined): string {
  const s = reading(v);
  return v !== null && v !== undefined && Number.isFinite(v) && Number(s) > 0 ? "+" + s : s;
}

/** Latitude and longitude with four decimals each. */
export const coordinates = (d: Pick<DroneRecord, "lat" | "lng">) => `${d.lat.toFixed(4)}, ${d.lng.toFixed(4)}`;

/** Whether the drone may be removed from its row menu: offline, or reached only through public addresses. */
export const removableFromRow = (d: Pick<DroneRecord, "status"> & { connections: readonly Pick<Connection, "kind">[] }) => d.status === "offline" || d.connections.every((c) => c.kind === "public");

/** Whether the drone's settings have been read: a fingerprint and at least one value. */
export const settingsRead = (d: Pick<DroneRecord, "config" | "configValues">) => !!d.config && Object.keys(d.configValues ?? {}).length > 0;
