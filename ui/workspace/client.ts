// Requests to the workspace service: where it is, the token header, JSON bodies, and
// how a failed answer becomes an error the pages can show. Every request names a route
// of the service's route map, which fixes what it sends and what it answers.

import type { AnswerOf, AuthOf, BodyOf, ParamsOf, QueryOf, RouteKey, RouteMethod } from "../../service/src/api";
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

/** A query's members; absent ones (undefined, null) are left out. */
export type Query = { [name: string]: string | number | undefined | null };

/** The routes the page calls: every route of the map but the drones' own (those are signed by a drone). */
export type PageRoute = { [K in RouteKey]: AuthOf<K> extends "drone" ? never : K }[RouteKey];

type PathsOf<M extends RouteMethod> = {
  [K in PageRoute]: K extends `${M} ${infer P}` ? (ParamsOf<K> extends undefined ? P : never) : never;
}[PageRoute];
/** Paths that `get` and `post` take: the page's routes without path parameters. */
export type GetPath = PathsOf<"GET">;
export type PostPath = PathsOf<"POST">;
type GetKey<P extends GetPath> = Extract<`GET ${P}`, PageRoute>;
type PostKey<P extends PostPath> = Extract<`POST ${P}`, PageRoute>;

/** A part of a request: required when the route takes it, absent when it does not. */
type Part<T, N extends string> = [T] extends [undefined] ? { [P in N]?: never } : { [P in N]: T };
/** What a route is called with, by its entry in the route map. */
export type RouteRequest<K extends PageRoute> = Part<QueryOf<K>, "query"> & Part<BodyOf<K>, "body"> & Part<ParamsOf<K>, "params">;

/** The query argument of `get`: none, optional when every member is, else required. */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- `{} extends Q` asks whether every member of Q is optional
type QueryArgs<K extends PageRoute> = [QueryOf<K>] extends [undefined] ? [] : {} extends QueryOf<K> ? [query?: QueryOf<K>] : [query: QueryOf<K>];
/** The body argument of `post`: none when the route reads no body. */
type BodyArgs<K extends PageRoute> = [BodyOf<K>] extends [undefined] ? [] : [body: BodyOf<K>];

export interface RequestOptions {
  /** Sign-in requests carry no token. */
  token?: boolean;
  signal?: AbortSignal;
}

export interface Transport {
  fetch: typeof fetch;
  base: () => string;
  token: () => string | null;
  /** False for a service that keeps no claims (sample mode's): any drone may be installed. */
  claims?: boolean;
}

export const browserTransport: Transport = {
  fetch: (input, init) => fetch(input, init),
  base: () => serviceBase(),
  token: () => readRaw(TOKEN_KEY),
};

let transport: Transport = browserTransport;
/** Routes every request through another transport (sample mode's service, or a test's). */
export function setTransport(t: Transport | null) {
  transport = t ?? browserTransport;
}

/** Whether the service decides which drones a workspace holds before a build is assigned. */
export const serviceHoldsClaims = () => transport.claims !== false;

export function buildUrl(base: string, path: string, query?: object): string {
  const q = Object.entries(query ?? {})
    .filter(([, v]) => v !== undefined && v !== null)
    .map(([k, v]) => encodeURIComponent(k) + "=" + encodeURIComponent(String(v)))
    .join("&");
  return base + "/api/v1/" + path + (q ? "?" + q : "");
}

/** The route's path with its parameters filled in ("drones/:hkey/name/" and {hkey}). */
export function fillPath(pattern: string, params?: object): string {
  const values = (params ?? {}) as Record<string, unknown>;
  return pattern.replace(/:([A-Za-z_]+)/g, (_, name: string) => encodeURIComponent(String(values[name] ?? "")));
}

/**
 * One request of the route map: GET without a body, POST with a JSON body; the
 * answer has the route's answer type. Rejects with a ServiceError.
 */
export async function request<K extends PageRoute>(route: K, input: RouteRequest<K>, opts: RequestOptions = {}): Promise<AnswerOf<K>> {
  const space = route.indexOf(" ");
  const method = route.slice(0, space) as RouteMethod;
  const { query, body, params } = input as { query?: object; body?: unknown; params?: object };
  const headers: Record<string, string> = {};
  const token = opts.token === false ? null : transport.token();
  if (token) headers["X-Vuzi-Token"] = token;
  if (method === "POST") headers["Content-Type"] = "application/json";
  let res: Response;
  try {
    res = await transport.fetch(buildUrl(transport.base(), fillPath(route.slice(space + 1), params), query), {
      method,
      headers,
      body: method === "POST" ? JSON.stringify(body ?? {}) : undefined,
      signal: opts.signal,
      cache: "no-store",
    });
  } catch {
    throw new ServiceError(OFFLINE, 0, null);
  }
  let answer: unknown = null;
  try {
    answer = await res.json();
  } catch {
    answer = null;
  }
  if (res.ok) return answer as AnswerOf<K>;
  const code = answer && typeof answer === "object" && typeof (answer as { error?: unknown }).error === "string" ? (answer as { error: string }).error : null;
  if (code === "not authorised" || res.status === 401) sessionEnded();
  throw new ServiceError(errorMessage(res.status, code), res.status, code);
}

/** A GET of the route map: `get("members/", { workspace })` answers a MembersAnswer. */
export function get<P extends GetPath>(path: P, ...query: QueryArgs<GetKey<P>>): Promise<AnswerOf<GetKey<P>>> {
  return request(`GET ${path}` as GetKey<P>, { query: query[0] } as RouteRequest<GetKey<P>>);
}

/** A POST of the route map: the body has the route's request type. */
export function post<P extends PostPath>(path: P, ...body: BodyArgs<PostKey<P>>): Promise<AnswerOf<PostKey<P>>> {
  return request(`POST ${path}` as PostKey<P>, { body: body[0] } as RouteRequest<PostKey<P>>);
}

export type Get = typeof get;
export type Post = typeof post;
