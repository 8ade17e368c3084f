// Activity records the service could not take yet, kept per account until they are delivered.

import { readRaw, writeRaw } from "../lib/storage";
import type { ActivityDraft } from "../model/types";

export const PENDING_PREFIX = "norvale.kestrum.activity.pending";
export const ACTIVE_PREFIX = "norvale.kestrum.active.v2";
export const PENDING_LIMIT = 100;

/** A record waiting for delivery, with the workspace it belongs to. */
export interface PendingRecord extends ActivityDraft {
  workspace: string;
  by: string;
}

/** The account part of per-account keys: the e-mail trimmed, lower case, URL-encoded. */
export function accountOf(email: string | null | undefined): string {
  const a = (email ?? "").trim().toLowerCase();
  return encodeURIComponent(a || "anonymous");
}

export const pendingKey = (account: string) => PENDING_PREFIX + "." + account;
export const activeKey = (account: string) => ACTIVE_PREFIX + "." + account;

/** The queue with one more record: only the newest 100 are kept. */
export function enqueue(queue: PendingRecord[], rec: PendingRecord, limit = PENDING_LIMIT): PendingRecord[] {
  const next = [...queue, rec];
  return next.length > limit ? next.slice(next.length - limit) : next;
}

export function readPending(account: string): PendingRecord[] {
  try {
    const v: unknown = JSON.parse(readRaw(pendingKey(account)) ?? "[]");
    return Array.isArray(v) ? (v.filter((r) => r && typeof r === "object" && typeof r.title === "string") as PendingRecord[]) : [];
  } catch {
    return [];
  }
}

export function writePending(account: string, queue: PendingRecord[]) {
  writeRaw(pendingKey(account), queue.length ? JSON.stringify(queue) : null);
}

/** Whether an answer counts as delivered: a success, or a refusal the service will not change its mind on. */
export const delivered = (status: number) => (status >= 200 && status < 300) || (status >= 400 && status < 500);
