// Requests to the workspace service: where it is, the token header, JSON bodies, and
// how a failed answer becomes an error the pages can show.

import { isTextKey, type T } from "../i18n";
import { readRaw } from "../lib/storage";

export const TOKEN_KEY = "norvale.kestrum.token";
export const DEFAULT_SERVICE_URL = "http://127.0.0.1:8787";
/** The message of a request that could not be sent at all (a text key). */
export const OFFLINE = "offline";

/** The service's base address: handed to the page by the window or the bridge, else the local default. */
export function serviceBase(doc: Document | null = typeof document !== "undefined" ? document : null): string {
  const given = doc?.querySelector<HTMLMetaElement>('meta[name="vuzi-service-url"]')?.content?.trim();
  return (given || DEFAULT_SERVICE_URL).replace(/\/+$/, "");
}

/** A request that the service answered with something other than success. */
export class ServiceError extends Error {
  constructor(
    message: string,
    readonly status: number,
    /** The answer's own `error` text, when it had one. */
    readonly code: string | null,
  ) {
    super(message);
    this.name = "ServiceError";
  }
}

const SAME_KEY = new Set([
  "badCredentials",
  "emailExists",
  "emailInvalid",
  "passwordWeak",
  "codeWrong",
  "codeExpired",
  "codeFormat",
  "tooSoon",
  "tooManyAttempts",
  "mailFailed",
  "locked",
  "notAMember",
  "ownerCannotLeave",
  "onlyOwnerCanTransfer",
  "transferOwnershipInstead",
  "mustAcceptFirst",
  "noWorkspaceYet",
  "droneInAnotherWorkspace",
  "droneNotClaimed",
]);

const NAMED: Record<string, string> = {
  "not authorised": "notAuthorised",
  "no such configuration": "noSuchConfig",
  forbidden: "forbidden",
  personalWorkspace: "personalWorkspaceUndeletable",
};

const BY_STATUS: Record<number, string> = {
  400: "requestRejected",
  401: "sessionExpired",
  404: "notFoundOnServer",
  409: "alreadyExists",
  429: "tooManyRequests",
};

/** The message of a failed answer: a text key where one fits, else the service's own text. */
export function errorMessage(status: number, code: string | null): string {
  if (code && NAMED[code]) return NAMED[code];
  if (code && SAME_KEY.has(code)) return code;
  if (BY_STATUS[status]) return BY_STATUS[status];
  if (status >= 500) return "serverProblem";
  return code || "serverRefused";
}

/** Shows an error: a message that is a text key reads as its text, anything else as itself. */
export function errorText(t: T, e: unknown): string {
  const raw = e instanceof Error ? e.message : typeof e === "string" ? e : String(e ?? "");
  const message = raw.replace(/^Error: /, "");
  if (!message) return t("serverRefused");
  return isTextKey(message) ? (t as (k: string) => string)(message) : message;
}

/** Runs when the service says the session is over (filled by the account pages). */
let sessionEnded: () => void = () => undefined;
export function onSessionEnded(fn: () => void) {
  sessionEnded = fn;
}

export type Query = Record<string, string | number | undefined | null>;

export interface RequestOptions {
  query?: Query;
  body?: unknown;
  /** Sign-in requests carry no token. */
  token?: boolean;
  signal?: AbortSignal;
}

export interface Transport {
  fetch: typeof fetch;
  base: () => string;
  token: () => string | null;
}

export const browserTransport: Transport = {
  fetch: (input, init) => fetch(input, init),
  base: () => serviceBase(),
  token: () => readRaw(TOKEN_KEY),
};

let transport: Transport = browserTransport;
/** For tests: route every request through another transport. */
export function setTransport(t: Transport | null) {
  transport = t ?? browserTransport;
}

export function buildUrl(base: string, path: string, query?: Query): string {
  const q = Object.entries(query ?? {})
    .filter(([, v]) => v !== undefined && v !== null)
    .map(([k, v]) => encodeURIComponent(k) + "=" + encodeURIComponent(String(v)))
    .join("&");
  return base + "/api/v1/" + path + (q ? "?" + q : "");
}

/** One request: GET without a body, POST with a JSON body. Rejects with a ServiceError. */
export async function request<A>(method: "GET" | "POST", path: string, opts: RequestOptions = {}): Promise<A> {
  const headers: Record<string, string> = {};
  const token = opts.token === false ? null : transport.token();
  if (token) headers["X-Vuzi-Token"] = token;
  if (method === "POST") headers["Content-Type"] = "application/json";
  let res: Response;
  try {
    res = await transport.fetch(buildUrl(transport.base(), path, opts.query), {
      method,
      headers,
      body: method === "POST" ? JSON.stringify(opts.body ?? {}) : undefined,
      signal: opts.signal,
      cache: "no-store",
    });
  } catch {
    throw new ServiceError(OFFLINE, 0, null);
  }
  let body: unknown = null;
  try {
    body = await res.json();
  } catch {
    body = null;
  }
  if (res.ok) return body as A;
  const code = body && typeof body === "object" && typeof (body as { error?: unknown }).error === "string" ? (body as { error: string }).error : null;
  if (code === "not authorised" || res.status === 401) sessionEnded();
  throw new ServiceError(errorMessage(res.status, code), res.status, code);
}

export const get = <A>(path: string, query?: Query) => request<A>("GET", path, { query });
export const post = <A>(path: string, body: unknown) => request<A>("POST", path, { body });
