// How old a drone's shown telemetry is. A drone whose core service answers while its
// telemetry has stopped stays online with the values of its last report; the row says how
// old they are once they have missed two poll cycles.

import type { DroneRecord } from "../model/types";

/** The status poll cycle. */
export const POLL_MS = 2_500;
/** Values older than this are shown as old. */
export const VALUES_OLD_MS = 2 * POLL_MS;

type Facts = Pick<DroneRecord, "status" | "unpolled" | "restarting" | "shutDown" | "locked">;

type AgeKey = "valuesSecondsOld" | "valuesMinutesOld" | "valuesHoursOld";

/** "values {n} s old" under a minute, whole minutes under an hour, else whole hours. */
export function valuesAgeText(t: (key: AgeKey, vars: { n: number }) => string, ageMs: number): string {
  const s = Math.max(0, Math.floor(ageMs / 1000));
  if (s < 60) return t("valuesSecondsOld", { n: s });
  if (s < 3600) return t("valuesMinutesOld", { n: Math.floor(s / 60) });
  return t("valuesHoursOld", { n: Math.floor(s / 3600) });
}

/**
 * The age of the drone's values in ms when they are old enough to say so; null when they are
 * fresh, were never read, or the drone shows no values as current (offline, restarting, shut
 * down, or locked behind a password).
 */
export function oldValuesAge(d: Facts, readAt: number | null, now: number): number | null {
  if (d.status !== "online" || d.unpolled || d.restarting || d.shutDown || d.locked) return null;
  if (readAt === null) return null;
  const age = now - readAt;
  return age > VALUES_OLD_MS ? age : null;
}
