// An invitation link ("#/invite?workspace=…&email=…") waiting for its account: kept while the
// user signs in or creates the account, then accepted and forgotten.

import { readRaw, writeRaw } from "../lib/storage";

export const INVITE_KEY = "norvale-link.ui.invite";

export interface Invite {
  workspace: string;
  email: string;
}

/** The invitation a link's query names, when it names one. */
export function inviteOf(query: URLSearchParams): Invite | null {
  const workspace = (query.get("workspace") ?? "").trim();
  const email = (query.get("email") ?? "").trim();
  return workspace && workspace.length <= 100 && email.length <= 320 ? { workspace, email } : null;
}

export function rememberInvite(inv: Invite) {
  writeRaw(INVITE_KEY, JSON.stringify(inv));
}

export function pendingInvite(): Invite | null {
  try {
    const v: unknown = JSON.parse(readRaw(INVITE_KEY) ?? "null");
    if (!v || typeof v !== "object") return null;
    const { workspace, email } = v as Record<string, unknown>;
    return typeof workspace === "string" && workspace && typeof email === "string" ? { workspace, email } : null;
  } catch {
    return null;
  }
}

export function forgetInvite() {
  writeRaw(INVITE_KEY, null);
}

export const inviteRoute = (inv: Invite) => `/invite?workspace=${encodeURIComponent(inv.workspace)}&email=${encodeURIComponent(inv.email)}`;

/** Where a sign-in leads: back to a waiting invitation, else the overview. */
export function afterSignIn(): string {
  const inv = pendingInvite();
  return inv ? inviteRoute(inv) : "/overview";
}

/** Whether the signed-in address is the one invited (any case, spaces around ignored). */
export const sameAddress = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();
