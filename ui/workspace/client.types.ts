// Compile-time checks of the route map on the page's side. Never run: the page's
// type check (`npm run typecheck`, also the first step of its build) compiles it,
// and every line marked as an expected error must fail to compile, so the check
// breaks as soon as the client stops catching one of these drifts.
import type { MembersAnswer, WorkspacesAnswer } from "../model/service";
import { get, post, request } from "./client";

export async function drifts(): Promise<void> {
  // As the map has it: compiles.
  const list: WorkspacesAnswer = await get("workspaces/", { by: "a@example.org" });
  await post("workspaces/create/", { name: "North field" });
  await request("POST drones/:hkey/name/", { params: { hkey: "k" }, body: { name: "Kite" } });

  // @ts-expect-error a path the map does not hold
  await get("workspace/", {});
  // @ts-expect-error a GET of a path that is only POSTed
  await get("workspaces/create/");
  // @ts-expect-error the answer of another route
  const members: MembersAnswer = await get("workspaces/", {});
  // @ts-expect-error a query missing a required member
  await get("members/", {});
  // @ts-expect-error a body member of the wrong type
  await post("workspaces/create/", { name: 7 });
  // @ts-expect-error a body missing a required member
  await post("members/role/", { email: "a@example.org", workspace: "w" });
  // @ts-expect-error a role the service does not take
  await post("members/role/", { email: "a@example.org", workspace: "w", role: "Admin" });
  // @ts-expect-error a route of the drones themselves, which the page cannot sign
  await get("builds/assignment/", {});
  // @ts-expect-error a route with path parameters called without them
  await request("POST drones/:hkey/name/", { body: { name: "Kite" } });
  // @ts-expect-error a member the answer does not have
  void list.members;
  void members;
}
