// Compile-time checks of the route map on the service's side. Never run: `tsc`
// (the first step of `npm test`) compiles it, and every line marked as an
// expected error must fail to compile, so the build breaks as soon as the map
// stops catching one of these drifts.
import type { FastifyInstance } from "fastify";
import type { Deps } from "../context.js";
import { route } from "../route.js";
import { bool, obj, optional, str } from "../validate.js";

const WS = str({ max: 100 });
const BY = optional(str({ max: 320 }));

export function drifts(app: FastifyInstance, d: Deps): void {
  // As the map has it: compiles.
  route(app, d, "GET auth/me/", { auth: "token" }, async ({ who }) => ({ email: who.account.email, created: "" }));
  route(app, d, "POST workspaces/rename/", { auth: "token", body: obj({ workspace: WS, name: str(), by: BY }) }, async ({ body }) => ({ ok: body.name !== "" }) as { ok: true });

  // @ts-expect-error a path the map does not hold
  route(app, d, "GET auth/myself/", { auth: "token" }, async () => ({ email: "", created: "" }));
  // @ts-expect-error a method the path does not have
  route(app, d, "POST auth/me/", { auth: "token" }, async () => ({ email: "", created: "" }));
  // @ts-expect-error an answer missing a member
  route(app, d, "GET auth/me/", { auth: "token" }, async () => ({ email: "" }));
  // @ts-expect-error the answer of another route
  route(app, d, "GET auth/me/", { auth: "token" }, async () => ({ workspaces: [], known: true }));
  // @ts-expect-error a signed-in route registered as open to anyone
  route(app, d, "GET auth/me/", { auth: "none" }, async () => ({ email: "", created: "" }));
  // @ts-expect-error a body the route's check does not read at all
  route(app, d, "POST workspaces/delete/", { auth: "token" }, async () => ({ ok: true }));
  // @ts-expect-error a check that leaves out a required member
  route(app, d, "POST workspaces/delete/", { auth: "token", body: obj({ by: BY }) }, async () => ({ ok: true }));
  // @ts-expect-error a check that leaves out an optional member (`by`)
  route(app, d, "POST workspaces/delete/", { auth: "token", body: obj({ workspace: WS }) }, async () => ({ ok: true }));
  // @ts-expect-error a check of the wrong type
  route(app, d, "POST workspaces/delete/", { auth: "token", body: obj({ workspace: bool(), by: BY }) }, async () => ({ ok: true }));
  // @ts-expect-error a query on a route that takes a body
  route(app, d, "POST workspaces/delete/", { auth: "token", body: obj({ workspace: WS, by: BY }), query: obj({ workspace: WS }) }, async () => ({ ok: true }));
  // @ts-expect-error a handler reading a member the request does not have
  route(app, d, "POST workspaces/delete/", { auth: "token", body: obj({ workspace: WS, by: BY }) }, async ({ body }) => ({ ok: body.name }));
}
