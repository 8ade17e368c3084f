import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { createService } from "../app.js";
import { parseOptions } from "../options.js";
import { SqliteStore } from "../store/sqlite.js";
import type { Store } from "../store/store.js";
import { SAMPLE_CATALOGUE, start, type Running } from "./harness.js";

describe("browser access and request hygiene", () => {
  let s: Running;
  let token: string;
  let ws: string;
  before(async () => {
    s = await start(["--body-limit", "4096"]);
    token = await s.signUp("web@example.org");
    ws = await s.personalCode(token);
  });
  after(async () => {
    await s.stop();
  });

  const preflight = (origin: string) => s.call("OPTIONS", "workspaces/", {
    headers: { Origin: origin, "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "x-vuzi-token" },
  });

  test("CORS preflight answers the page's origins", async () => {
    for (const origin of ["vuzi://app", "http://127.0.0.1:5173", "http://localhost:41234"]) {
      const r = await preflight(origin);
      assert.equal(r.status, 204, origin);
      assert.equal(r.headers.get("access-control-allow-origin"), origin);
      assert.match(r.headers.get("access-control-allow-headers") ?? "", /X-Vuzi-Token/i);
      assert.match(r.headers.get("access-control-allow-methods") ?? "", /POST/);
    }
    const r = await s.call("GET", "workspaces/", { token, headers: { Origin: "vuzi://app" } });
    assert.equal(r.status, 200);
    assert.equal(r.headers.get("access-control-allow-origin"), "vuzi://app");
  });

  test("foreign origins get nothing", async () => {
    for (const origin of ["https://evil.example", "http://127.0.0.1.evil.example:80", "http://localhost:80/x", "null", "vuzi://other"]) {
      const r = await preflight(origin);
      assert.equal(r.status, 403, origin);
      assert.equal(r.headers.get("access-control-allow-origin"), null, origin);
      const g = await s.call("GET", "workspaces/", { token, headers: { Origin: origin } });
      assert.equal(g.status, 403, `${origin} GET`);
      assert.equal(g.headers.get("access-control-allow-origin"), null);
    }
    // The service's own reset page is same-origin.
    const own = await s.call("POST", "auth/password/set/", { body: { token: "bogus", password: "Long-enough-1" }, headers: { Origin: s.base } });
    assert.deepEqual([own.status, own.body.error], [400, "codeExpired"]);
    // A foreign page cannot make the service act either.
    const p = await s.call("POST", "workspaces/create/", { token, body: { name: "From afar" }, headers: { Origin: "https://evil.example" } });
    assert.equal(p.status, 403);
    const list = await s.get("workspaces/", token);
    assert.ok(!list.body.workspaces.some((w: { name: string }) => w.name === "From afar"));
  });

  test("malformed, mistyped and oversized bodies are refused without harm", async () => {
    const cases: [Parameters<Running["call"]>[2], number][] = [
      [{ raw: "{not json" }, 400],
      [{ raw: "[1, 2]" }, 400],
      [{ raw: "\"text\"" }, 400],
      [{ raw: "null" }, 400],
      [{ raw: JSON.stringify({ name: 42 }) }, 400],
      [{ raw: JSON.stringify({ name: "x".repeat(81) }) }, 400],
      [{ raw: JSON.stringify({ name: "Fine", __proto__: { admin: true } }) }, 200],
      [{ raw: "name=Form", contentType: "application/x-www-form-urlencoded" }, 415],
      [{ raw: "{\"name\":\"Plain\"}", contentType: "text/plain" }, 415],
      [{ raw: JSON.stringify({ name: "Big", pad: "x".repeat(5000) }) }, 413],
    ];
    for (const [o, status] of cases) {
      const r = await s.call("POST", "workspaces/create/", { token, ...o });
      assert.equal(r.status, status, o?.raw?.slice(0, 40));
      if (status !== 200) assert.equal(r.body.error, "requestRejected");
    }
    const q = await s.get("activity/", token, { workspace: ws, limit: "-1" });
    assert.equal(q.status, 400);
    const missing = await s.get("members/", token);
    assert.equal(missing.status, 400);
    const unknown = await s.get("no/such/thing/", token);
    assert.deepEqual([unknown.status, unknown.body.error], [404, "notFound"]);
    const health = await s.get("/healthz", undefined);
    assert.equal(health.status, 200, "still serving");
  });

  test("paths answer with and without the trailing slash", async () => {
    assert.equal((await s.get("workspaces", token)).status, 200);
    assert.equal((await s.get("workspaces/", token)).status, 200);
  });
});

test("--allow-origin replaces the default origins", async () => {
  const s = await start(["--allow-origin", "https://ops.example.org", "--allow-origin", "http://10.1.2.3:*"]);
  try {
    const pre = (origin: string) => s.call("OPTIONS", "workspaces/", { headers: { Origin: origin, "Access-Control-Request-Method": "POST" } });
    const cases: [string, number][] = [
      ["https://ops.example.org", 204], ["http://10.1.2.3:9000", 204],
      ["vuzi://app", 403], ["http://127.0.0.1:5173", 403], ["https://ops.example.org.evil.example", 403], ["http://10.1.2.3:90x", 403],
    ];
    for (const [origin, status] of cases) assert.equal((await pre(origin)).status, status, origin);
  } finally {
    await s.stop();
  }
});

test("default start: loopback, database and catalogue in the per-user data folder", async () => {
  const s = await start([], { defaults: true });
  try {
    assert.match(s.base, /^http:\/\/127\.0\.0\.1:[0-9]+$/);
    const folder = join(s.dir, "data", "com.norvale.vuzi");
    assert.ok(existsSync(join(folder, "workspace.sqlite3")));
    assert.equal(readFileSync(join(folder, "builds.json"), "utf8"), readFileSync(SAMPLE_CATALOGUE, "utf8"), "seeded from the sample");
    assert.equal((await s.get("/dev/outbox", undefined, { email: "a@example.org" })).status, 404, "no development outbox");
    assert.equal((await s.post("/dev/clock", undefined, { advance_s: 1 })).status, 404, "no development clock");
  } finally {
    await s.stop();
  }
});

test("a storage failure answers 5xx, so the page keeps the record for later", async () => {
  const opts = parseOptions(["--db", ":memory:", "--catalogue", SAMPLE_CATALOGUE, "--dev-outbox", "--quiet"]);
  opts.outbox = null;
  const real = new SqliteStore(":memory:");
  let broken = false;
  const store = new Proxy(real, {
    get(target, prop, receiver) {
      const v = Reflect.get(target, prop, receiver);
      if (prop === "addActivity") {
        return async (...args: unknown[]) => {
          if (broken) throw new Error("disk I/O error");
          return (v as (...a: unknown[]) => Promise<void>).apply(target, args);
        };
      }
      return typeof v === "function" ? v.bind(target) : v;
    },
  }) as Store;
  const logged: string[] = [];
  const { app } = createService(opts, store, (l) => logged.push(l));
  try {
    await app.listen({ host: "127.0.0.1", port: 0 });
    const base = `http://127.0.0.1:${(app.server.address() as { port: number }).port}/api/v1/`;
    const post = (path: string, body: unknown, token?: string) => fetch(base + path, {
      method: "POST", body: JSON.stringify(body),
      headers: { "Content-Type": "application/json", ...(token ? { "X-Vuzi-Token": token } : {}) },
    });
    await post("auth/register/", { email: "k@example.org", password: "Keep-it-42" });
    const code = (await (await fetch(`${base}../../dev/outbox?email=k@example.org`)).json()).messages[0].code;
    const token = (await (await post("auth/verify/", { email: "k@example.org", code })).json()).token as string;
    const ws = (await (await fetch(`${base}workspaces/`, { headers: { "X-Vuzi-Token": token } })).json()).workspaces[0].code;
    const rec = { kind: "system", level: "ok", title: "kept", workspace: ws };
    assert.equal((await post("activity/record/", rec, token)).status, 200);
    broken = true;
    const r = await post("activity/record/", rec, token);
    assert.equal(r.status, 500);
    assert.deepEqual(await r.json(), { error: "serverProblem" });
    assert.ok(logged.some((l) => l.includes("disk I/O error")), "the fault is logged");
    broken = false;
    assert.equal((await post("activity/record/", rec, token)).status, 200, "the service carries on");
  } finally {
    await app.close();
  }
});
