import type { FastifyRequest } from "fastify";
import type { Permission } from "./api.js";
import type { Catalogue } from "./catalogue.js";
import type { Clock } from "./clock.js";
import { fail } from "./errors.js";
import type { Options } from "./options.js";
import type { Outbox } from "./outbox.js";
import { hasPermission } from "./permissions.js";
import type { RateLimiter } from "./ratelimit.js";
import { digest } from "./secrets.js";
import { emailKey } from "./validate.js";
import type { AccountRow, RoleName, Store, WorkspaceRow } from "./store/store.js";

export const DAY_MS = 86_400_000;

/** Everything a route needs, built once per service. */
export interface Deps {
  store: Store;
  clock: Clock;
  outbox: Outbox;
  catalogue: Catalogue;
  opts: Options;
  authPerIp: RateLimiter;
  authPerAccount: RateLimiter;
  dronePerIp: RateLimiter;
  dronePerKey: RateLimiter;
  /** Base of links in e-mails (known once listening). */
  publicUrl: () => string;
  log: (line: string) => void;
}

export interface Caller {
  account: AccountRow;
  tokenDigest: string;
}

export interface Membership {
  ws: WorkspaceRow;
  role: RoleName;
}

/** The account of the request's token; "not authorised" (401) without a valid one. */
export async function caller(d: Deps, req: FastifyRequest): Promise<Caller> {
  const token = req.headers["x-vuzi-token"];
  if (typeof token !== "string" || token === "" || token.length > 200) fail("not authorised");
  const tokenDigest = digest(token);
  const s = await d.store.session(tokenDigest);
  const now = d.clock.now();
  if (!s || s.expiresAt <= now) fail("not authorised");
  const account = await d.store.accountById(s.accountId);
  if (!account) fail("not authorised");
  // A sign-in lasts tokenDays from its last use; extend at most hourly to spare writes.
  const lifetime = d.opts.tokenDays * DAY_MS;
  if (s.expiresAt - now < lifetime - 3_600_000) await d.store.extendSession(tokenDigest, now + lifetime);
  return { account, tokenDigest };
}

/**
 * Requests name the acting account in `by` (or `email`), but the token
 * decides who acts: a different name is refused rather than believed.
 */
export function checkBy(c: Caller, by: unknown): void {
  if (by === undefined || by === null || by === "") return;
  if (typeof by !== "string" || emailKey(by) !== c.account.email) fail("forbidden");
}

/**
 * The caller's membership of the named workspace, holding `perm` when given.
 * An unknown workspace and one the caller is not in answer alike, so codes
 * cannot be probed.
 */
export async function member(d: Deps, c: Caller, code: string, ...perms: Permission[]): Promise<Membership> {
  const ws = await d.store.workspace(code);
  if (!ws) fail("forbidden");
  const role = await d.store.role(ws.id, c.account.id);
  if (!role) fail("forbidden");
  if (perms.length > 0) {
    const overrides = await d.store.overrides(ws.id);
    if (!perms.some((p) => hasPermission(role, p, overrides))) fail("forbidden");
  }
  return { ws, role };
}

/** The client's address, as Fastify derives it (X-Forwarded-For only with --trust-proxy). */
export function clientIp(req: FastifyRequest): string {
  return req.ip;
}

/** Sign-in and code requests: counted per client address and per account. */
export async function limitAuth(d: Deps, req: FastifyRequest, email: string | null): Promise<void> {
  if (!(await d.authPerIp.take(`ip:${clientIp(req)}`))) fail("tooManyRequests");
  if (email !== null && !(await d.authPerAccount.take(`email:${email}`))) fail("tooManyRequests");
}
