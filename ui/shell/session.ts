import { createStore, useStore } from "./store";
import { isSampleMode } from "./bridge";

// The signed-in session record. Sign-in itself belongs to the account pages; the
// shell only reads the record, guards routes with it and signs out.

export const SESSION_KEY = "norvale-link.session";
export const TOKEN_KEY = "norvale.kestrum.token";
export const SESSION_EVENT = "norvale-link-session-change";

export interface Session {
  email: string;
  org: string;
  role: string;
  expiresAt: number | null;
}

export const SAMPLE_SESSION: Session = {
  email: "olena.kovalenko@norvale.example",
  org: "Personal Workspace",
  role: "Owner",
  expiresAt: null,
};

function parse(raw: string | null): Session | null {
  if (!raw) return null;
  try {
    const v = JSON.parse(raw) as Partial<Session>;
    if (!v || typeof v.email !== "string") return null;
    const expiresAt = typeof v.expiresAt === "number" ? v.expiresAt : null;
    return { email: v.email, org: String(v.org ?? ""), role: String(v.role ?? ""), expiresAt };
  } catch {
    return null;
  }
}

function storages(): Storage[] {
  const out: Storage[] = [];
  try {
    out.push(window.localStorage);
  } catch {
    /* refused */
  }
  try {
    out.push(window.sessionStorage);
  } catch {
    /* refused */
  }
  return out;
}

/** Persistent storage first, then window storage; an expired record signs out. */
export function readSession(now = Date.now()): Session | null {
  if (isSampleMode()) return SAMPLE_SESSION;
  for (const s of storages()) {
    let raw: string | null = null;
    try {
      raw = s.getItem(SESSION_KEY);
    } catch {
      continue;
    }
    const rec = parse(raw);
    if (!rec) continue;
    if (rec.expiresAt !== null && rec.expiresAt <= now) {
      clearSession();
      return null;
    }
    return rec;
  }
  return null;
}

export const sessionStore = createStore<Session | null>(typeof window !== "undefined" ? readSession() : null);

export function refreshSession() {
  sessionStore.set(readSession());
}

function clearSession() {
  for (const s of storages()) {
    try {
      s.removeItem(SESSION_KEY);
      s.removeItem(TOKEN_KEY);
    } catch {
      /* ignored */
    }
  }
}

/** Signing out always removes the local record, whatever the service says. */
export function signOut() {
  signOutHooks.forEach((h) => {
    try {
      h();
    } catch {
      /* the service's logout is best effort */
    }
  });
  clearSession();
  window.dispatchEvent(new Event(SESSION_EVENT));
  refreshSession();
}

/** The account pages add the service logout here. */
export const signOutHooks: Array<() => void> = [];

export function startSessionSync(): () => void {
  refreshSession();
  const on = () => refreshSession();
  window.addEventListener(SESSION_EVENT, on);
  window.addEventListener("storage", on);
  return () => {
    window.removeEventListener(SESSION_EVENT, on);
    window.removeEventListener("storage", on);
  };
}

export function useSession(): Session | null {
  return useStore(sessionStore);
}
