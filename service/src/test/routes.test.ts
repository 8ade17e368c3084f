import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import type { ErrorAnswer, RouteKey } from "../api.js";
import { claim, TestDrone } from "./drone.js";
import { start, type Running } from "./harness.js";

const K = "0123456789abcdef0123456789abcdef";
const DRONE_KEY = "fedcba9876543210fedcba9876543210";

/**
 * A malformed request of a route and the member its refusal must name. `path`
 * replaces the route's own (path parameters, repeated query members); `drone`
 * signs it as the claimed test drone. A route that reads nothing from the
 * request is "takes nothing": whatever it is sent, it answers as usual.
 */
type Case =
  | { path?: string; query?: Record<string, string>; body?: unknown; drone?: true; field: string; error?: ErrorAnswer["error"] }
  | "takes nothing";

// Keyed by the route map: a route added to the map without a row here fails to compile.
function cases(ws: string, drone: string): { [R in RouteKey]: Case } {
  return {
    "POST auth/register/": { body: { email: "a@example.org", password: 7 }, field: "$.password" },
    "POST auth/verify/": { body: { email: "a@example.org" }, field: "$.code" },
    "POST auth/login/": { body: { password: "Correct-horse-9" }, field: "$.email" },
    "POST auth/password/reset/": { body: { email: ["a@example.org"] }, field: "$.email" },
    "POST auth/password/set/": { body: { token: "t" }, field: "$.password" },
    "POST auth/password/change/": { body: { current: "Correct-horse-9", password: null }, field: "$.password" },
    "POST auth/logout/": "takes nothing",
    "GET auth/me/": "takes nothing",

    "GET workspaces/": { path: "workspaces/?by=a@example.org&by=b@example.org", field: "$.by" },
    "POST workspaces/create/": { body: { name: "   " }, field: "$.name" },
    "POST workspaces/rename/": { body: { workspace: ws, name: "x".repeat(81) }, field: "$.name" },
    "POST workspaces/delete/": { body: { workspace: 12 }, field: "$.workspace" },
    "GET policy/": { query: {}, field: "$.workspace" },
    "POST policy/save/": { body: { workspace: ws, overrides: { "drones:owner": true } }, field: '$.overrides["drones:owner"]' },

    "GET members/": { query: { by: "a@example.org" }, field: "$.workspace" },
    "POST members/leave/": { body: {}, field: "$.workspace" },
    "POST members/role/": { body: { email: "b@example.org", workspace: ws, role: "Admin" }, field: "$.role" },
    "POST members/remove/": { body: { workspace: ws }, field: "$.email" },
    "POST invite/": { body: { email: "b@example.org", workspace: ws, role: "owner" }, field: "$.role" },
    "POST invite/accept/": { body: { workspace: ws, by: 5 }, field: "$.by" },
    "POST invite/revoke/": { body: { email: "not an address", workspace: ws }, field: "$.email", error: "emailInvalid" },
    "GET notifications/": { path: "notifications/?email=a@example.org&email=b@example.org", field: "$.email" },
    "POST notifications/read/": { body: { ids: ["1", "x"] }, field: "$.ids[1]" },

    "GET activity/": { query: { workspace: ws, limit: "ten" }, field: "$.limit" },
    "POST activity/record/": { body: { kind: "k", level: "info", title: "t", workspace: ws, tags: ["a", 5] }, field: "$.tags[1]" },
    "GET events/": { query: { workspace: ws, limit: "-1" }, field: "$.limit" },

    "GET builds/": "takes nothing",
    "GET builds/installed/": { query: { workspace: ws, hkeys: `${K},nope` }, field: "$.hkeys" },
    "POST builds/installed/": { body: { workspace: ws, hkey: K, build: "" }, field: "$.build" },
    "POST builds/assign/": { body: { workspace: ws, hkey: K }, field: "$.build" },
    "GET builds/assigned/": { query: { hkeys: K }, field: "$.workspace" },
    "GET builds/assignment/": { path: "builds/assignment/?hkey=zz", drone: true, field: "$.hkey" },
    "POST builds/assignment/installed/": { body: { hkey: drone, build: 5 }, drone: true, field: "$.build" },

    "POST drones/claim/": { body: { workspace: ws, hkey: "0123" }, field: "$.hkey" },
    "POST drones/claim/confirm/": { body: { workspace: ws, hkey: K, nonce: "n", proof: "p" }, field: "$.handover" },
    "POST drones/release/": { body: { hkey: K }, field: "$.workspace" },
    "GET drones/claimed/": { query: { workspace: ws, hkeys: "x".repeat(10) }, field: "$.hkeys" },
    "GET drones/public/": { query: { by: "a@example.org" }, field: "$.workspace" },
    "POST drones/public/": { body: { workspace: ws, address: "ftp://drone.example" }, field: "$.address" },
    "POST drones/public/delete/": { body: { workspace: ws, address: "a b" }, field: "$.address" },
    "GET drones/names/": { query: { keys: "nope" }, field: "$.keys" },
    "POST drones/:hkey/name/": { path: "drones/nope/name/", body: { name: "x" }, field: "$.hkey" },

    "GET configs/": { query: {}, field: "$.workspace" },
    "POST configs/save/": { body: { workspace: ws, name: "n", settings: { "a.b": 5 } }, field: '$.settings["a.b"]' },
    "POST configs/delete/": { body: { id: null }, field: "$.id" },

    "POST cloud/records-session/": { body: { key_id: "" }, field: "$.key_id" },
  };
}

describe("every route checks its request and names what it refused", () => {
  let s: Running;
  let token: string;
  let ws: string;
  let drone: TestDrone;
  before(async () => {
    s = await start();
    token = await s.signUp("routes@example.org");
    ws = await s.personalCode(token);
    drone = new TestDrone(s, DRONE_KEY);
    const r = await claim(s, token, ws, drone);
    assert.equal(r.status, 200, JSON.stringify(r.body));
  });
  const signIn = async (): Promise<string> => {
    const r = await s.post("auth/login/", undefined, { email: "routes@example.org", password: "Correct-horse-9" });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    return r.body.token;
  };
  after(async () => {
    await s.stop();
  });

  test("a malformed request of each route is refused with 400 and the member it refused", async () => {
    for (const [key, c] of Object.entries(cases(ws, DRONE_KEY))) {
      const [method, routePath] = key.split(" ") as [string, string];
      if (c === "takes nothing") {
        // Members it does not read are left alone, as on every route. Signing out ends a sign-in of its own.
        const own = key === "POST auth/logout/" ? await signIn() : token;
        const r = method === "GET"
          ? await s.get(routePath, own, { junk: "1" })
          : await s.post(routePath, own, { junk: [1, 2] });
        assert.equal(r.status, 200, `${key}: ${JSON.stringify(r.body)}`);
        continue;
      }
      const path = c.path ?? routePath;
      let r;
      if (c.drone) {
        const full = `/api/v1/${path}`;
        const body = c.body === undefined ? undefined : JSON.stringify(c.body);
        r = await s.call(method, full, { raw: body, headers: drone.headers(method, full, body ?? "") });
      } else {
        r = await s.call(method, path, { token, query: c.query, body: method === "POST" ? c.body ?? {} : undefined });
      }
      assert.deepEqual([r.status, r.body], [400, { error: c.error ?? "requestRejected", field: c.field }], key);
    }
  });

  test("a body that is not an object, or not JSON, is refused as a whole", async () => {
    const rows: [string, string][] = [["[1, 2]", "an array"], ["\"text\"", "a string"], ["{\"name\":", "broken JSON"]];
    for (const [raw, what] of rows) {
      const r = await s.call("POST", "workspaces/create/", { token, raw });
      assert.deepEqual([r.status, r.body], [400, { error: "requestRejected", field: "$" }], what);
    }
  });

  test("refusals that are not about the request's form name no member", async () => {
    const r = await s.post("workspaces/delete/", token, { workspace: "nobody-000000" });
    assert.deepEqual([r.status, r.body], [403, { error: "forbidden" }]);
    const anon = await s.post("workspaces/create/", undefined, { name: 5 });
    // The caller is checked first: no sign-in, no word about the body.
    assert.deepEqual([anon.status, anon.body], [401, { error: "not authorised" }]);
  });
});
