// What a write will change on each drone, worked out before anything is written: the keys whose
// value differs from what the drone holds now. A drone whose values were never read is written
// as it is; one that already holds every value is left alone.

import { EDITOR_FIELDS } from "../model/settings";
import { filterSettings, type Settings } from "./values";

export interface Change {
  key: string;
  /** The drone's value now; null when it has none. */
  current: string | null;
  next: string;
}

const EDITOR_ORDER = new Map(EDITOR_FIELDS.map((f, i) => [f.key, i]));

/** The editor's settings in its order, then the others by name. */
export function byEditorOrder(a: string, b: string): number {
  const ia = EDITOR_ORDER.get(a) ?? Infinity;
  const ib = EDITOR_ORDER.get(b) ?? Infinity;
  if (ia !== ib) return ia - ib;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The keys of `next` (held-back keys left out) whose value differs from `current`. */
export function changeList(current: Readonly<Settings>, next: Readonly<Settings>): Change[] {
  const want = filterSettings(next);
  return Object.keys(want)
    .filter((k) => !Object.prototype.hasOwnProperty.call(current, k) || current[k] !== want[k])
    .sort(byEditorOrder)
    .map((key) => ({ key, current: Object.prototype.hasOwnProperty.call(current, key) ? current[key] : null, next: want[key] }));
}

export type ReceiverPlan<R> =
  | { receiver: R; kind: "changes"; changes: Change[] }
  | { receiver: R; kind: "same" }
  | { receiver: R; kind: "unread" };

/** One plan per receiver: its changes, "same" when there are none, "unread" when its values are not known. */
export function planWrites<R>(receivers: readonly R[], currentOf: (r: R) => Readonly<Settings> | null, next: Readonly<Settings>): ReceiverPlan<R>[] {
  return receivers.map((receiver) => {
    const current = currentOf(receiver);
    if (!current) return { receiver, kind: "unread" };
    const changes = changeList(current, next);
    return changes.length ? { receiver, kind: "changes", changes } : { receiver, kind: "same" };
  });
}

/** The receivers a write goes to: all but those that already hold the values. */
export const toWrite = <R>(plans: readonly ReceiverPlan<R>[]) => plans.filter((p) => p.kind !== "same").map((p) => p.receiver);
