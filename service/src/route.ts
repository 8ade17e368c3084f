import type { FastifyInstance, FastifyRequest } from "fastify";
import type { AnswerOf, AuthOf, BodyOf, ParamsOf, QueryOf, RouteAuth, RouteKey } from "./api.js";
import { caller, type Caller, type Deps } from "./context.js";
import { droneCaller } from "./drone-auth.js";
import type { ClaimRow } from "./store/store.js";
import { parse, type Check } from "./validate.js";

// Every /api/v1/ route is registered here, typed by the route map in api.ts:
// the key names the method and path, the checks must produce every member of
// the map's request types, and the handler must answer the map's answer type.

/** Every member of T, the optional ones too (as `| undefined`), so that a check cannot skip one. */
export type Members<T> = { [P in keyof Required<T>]: T[P] };

type Part<T, N extends string> = [T] extends [undefined] ? { [P in N]?: never } : { [P in N]: Check<Members<T>> };

/** How a route checks its caller and each part of its request. */
export type RouteChecks<K extends RouteKey> = { auth: AuthOf<K> } & Part<BodyOf<K>, "body"> & Part<QueryOf<K>, "query"> & Part<ParamsOf<K>, "params">;

/** Who called: the signed-in account, the drone that signed the request, or nobody in particular. */
export type Who<A extends RouteAuth> = A extends "token" ? Caller : A extends "drone" ? ClaimRow : null;

export interface RouteInput<K extends RouteKey> {
  who: Who<AuthOf<K>>;
  body: BodyOf<K>;
  query: QueryOf<K>;
  params: ParamsOf<K>;
  req: FastifyRequest;
}

interface LooseChecks {
  auth: RouteAuth;
  body?: Check<unknown>;
  query?: Check<unknown>;
  params?: Check<unknown>;
}

/**
 * Registers one route of the map. The caller is checked first (401 before
 * anything else), then the path's parameters, the query and the body; a
 * refusal names the member it refused.
 */
export function route<K extends RouteKey>(
  app: FastifyInstance,
  d: Deps,
  key: K,
  checks: RouteChecks<K>,
  handler: (input: RouteInput<K>) => Promise<AnswerOf<K>>,
): void {
  const space = key.indexOf(" ");
  const method = key.slice(0, space) as "GET" | "POST";
  const s = checks as unknown as LooseChecks;
  app.route({
    method,
    url: `/api/v1/${key.slice(space + 1)}`,
    handler: async (req) => {
      const who = s.auth === "token" ? await caller(d, req) : s.auth === "drone" ? await droneCaller(d, req) : null;
      const params = s.params ? parse(s.params, req.params) : undefined;
      const query = s.query ? parse(s.query, req.query) : undefined;
      const body = s.body ? parse(s.body, req.body) : undefined;
      return handler({ who, body, query, params, req } as unknown as RouteInput<K>);
    },
  });
}
