import { createStore, useStore } from "../lib/store";
import { readRaw, writeRaw } from "../lib/storage";
import { navigate } from "../lib/router";
import { TOKEN_KEY, onSessionEnded, request } from "./client";

// The signed-in session: the record kept on this workstation, its lifetime, and the
// service requests that start and end it.

export const SESSION_KEY = "norvale-link.session";
export const SESSION_DAYS_KEY = "norvale-link.session-days";
export const SESSION_EVENT = "norvale-link-session-change";
export { TOKEN_KEY };

export interface Session {
  email: string;
  org: string;
  role: string;
  expiresAt: number | null;
}

export const LIFETIMES = [1, 7, 30, 0] as const;
export type Lifetime = (typeof LIFETIMES)[number];
const DAY_MS = 86_400_000;

/** The stored lifetime in days; anything but 1, 7, 30 or 0 reads as 30. */
export function readLifetime(): Lifetime {
  const raw = readRaw(SESSION_DAYS_KEY);
  return LIFETIMES.find((d) => String(d) === raw) ?? 30;
}

export function expiresAtFor(days: Lifetime, now: number): number | null {
  return days === 0 ? null : now + days * DAY_MS;
}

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

type Where = "local" | "window";
function storage(where: Where): Storage | null {
  try {
    return where === "local" ? window.localStorage : window.sessionStorage;
  } catch {
    return null;
  }
}
function getItem(where: Where, key: string): string | null {
  try {
    return storage(where)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
function setItem(where: Where, key: string, value: string | null) {
  try {
    const s = storage(where);
    if (!s) return;
    if (value === null) s.removeItem(key);
    else s.setItem(key, value);
  } catch {
    /* a refused or full storage is ignored */
  }
}

/** Where the current record lives: persistent storage first, then window storage. */
function located(): { where: Where; session: Session } | null {
  for (const where of ["local", "window"] as const) {
    const session = parse(getItem(where, SESSION_KEY));
    if (session) return { where, session };
  }
  return null;
}

/** A session given where the page starts (sample mode's): no sign-in, sign-out or expiry changes it. */
let pinned: Session | null = null;

/** The current session; one past its expiry signs out and reads as none. */
export function readSession(now = Date.now()): Session | null {
  if (pinned) return pinned;
  const found = located();
  if (!found) return null;
  if (found.session.expiresAt !== null && found.session.expiresAt <= now) {
    clearLocal();
    queueMicrotask(announce);
    return null;
  }
  return found.session;
}

export const sessionStore = createStore<Session | null>(typeof window !== "undefined" ? readSession() : null);

/** Holds the page in one session (null lets the stored record decide again). */
export function pinSession(session: Session | null) {
  pinned = session;
  refreshSession();
}

export function refreshSession() {
  sessionStore.set((prev) => {
    const next = readSession();
    return prev && next && JSON.stringify(prev) === JSON.stringify(next) ? prev : next;
  });
}

function announce() {
  if (typeof window !== "undefined") window.dispatchEvent(new Event(SESSION_EVENT));
}

function clearLocal() {
  for (const where of ["local", "window"] as const) {
    setItem(where, SESSION_KEY, null);
    setItem(where, TOKEN_KEY, null);
  }
}

/** Stores a new session record for the e-mail (persistent when remembered) and the token. */
export function startSession(email: string, token: string | null | undefined, remember: boolean, now = Date.now()) {
  clearLocal();
  if (token) writeRaw(TOKEN_KEY, token);
  const record: Session = { email: email.trim(), org: "Personal Workspace", role: "Viewer", expiresAt: expiresAtFor(readLifetime(), now) };
  setItem(remember ? "local" : "window", SESSION_KEY, JSON.stringify(record));
  announce();
  refreshSession();
}

/** Stores the lifetime; a signed-in record gets its expiry computed again from now. */
export function setLifetime(days: Lifetime, now = Date.now()) {
  writeRaw(SESSION_DAYS_KEY, String(days));
  const found = located();
  if (found && !pinned) {
    setItem(found.where, SESSION_KEY, JSON.stringify({ ...found.session, expiresAt: expiresAtFor(days, now) }));
    announce();
    refreshSession();
  }
}

/** Signing out always removes the local record, whatever the service says. */
export function signOut() {
  const token = readRaw(TOKEN_KEY);
  if (token) void request("POST auth/logout/", {}).catch(() => undefined);
  clearLocal();
  announce();
  refreshSession();
}

/** The service ended the session: forget it and go to sign-in. */
export function endedByService() {
  if (pinned) return;
  if (readRaw(TOKEN_KEY) === null && getItem("local", SESSION_KEY) === null) return;
  clearLocal();
  announce();
  refreshSession();
  navigate("/login", { replace: true });
}

export const signInEmail = (email: string) => email.trim().toLowerCase();

/** POST auth/login/; on success the session starts. */
export async function signIn(email: string, password: string, remember: boolean): Promise<void> {
  const answer = await request("POST auth/login/", { body: { email: signInEmail(email), password } }, { token: false });
  startSession(email, answer?.token, remember);
}

export async function register(email: string, password: string): Promise<string> {
  const answer = await request("POST auth/register/", { body: { email: email.trim(), password } }, { token: false });
  return answer?.email || email.trim();
}

/** POST auth/verify/; without a token in the answer the form's password signs in. */
export async function verify(email: string, code: string, password: string): Promise<void> {
  if (!/^\d{6}$/.test(code)) throw new Error("codeFormat");
  const answer = await request("POST auth/verify/", { body: { email: email.trim(), code } }, { token: false });
  if (answer?.token) startSession(email, answer.token, true);
  else await signIn(email, password, true);
}

/** Asks for a new verification code (the service answers the registration again). */
export async function resendCode(email: string, password: string): Promise<void> {
  await request("POST auth/register/", { body: { email: email.trim(), password } }, { token: false });
}

export async function requestReset(email: string): Promise<void> {
  await request("POST auth/password/reset/", { body: { email: email.trim() } }, { token: false });
}

export async function changePassword(current: string, password: string): Promise<void> {
  await request("POST auth/password/change/", { body: { current, password } });
}

/** Keeps the session store current: on changes, route changes, focus and once a minute (expiry). */
export function startSessionSync(): () => void {
  onSessionEnded(endedByService);
  refreshSession();
  const on = () => refreshSession();
  const onVisible = () => document.visibilityState === "visible" && refreshSession();
  const events = [SESSION_EVENT, "storage", "hashchange", "focus"];
  for (const e of events) window.addEventListener(e, on);
  document.addEventListener("visibilitychange", onVisible);
  const timer = window.setInterval(on, 60_000);
  return () => {
    for (const e of events) window.removeEventListener(e, on);
    document.removeEventListener("visibilitychange", onVisible);
    window.clearInterval(timer);
  };
}

export function useSession(): Session | null {
  return useStore(sessionStore);
}
