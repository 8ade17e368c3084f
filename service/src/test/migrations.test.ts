// Schema versions: a database of the previous version, with data in it, is
// brought up to date at start; two processes starting at once apply each step
// once; a database newer than the service is refused.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { newDatabase, start, STORE, type TestDatabase } from "./harness.js";

const FIXTURES = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "src", "test", "fixtures");
/** The schema version this service brings a database to. */
const CURRENT = 4;
const FIXTURE_TOKEN = "fixture-session-token-0123456789";
const HKEY = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

const dirs: string[] = [];
async function fresh(): Promise<TestDatabase> {
  const dir = mkdtempSync(join(tmpdir(), "vuzi-migration-test-"));
  dirs.push(dir);
  return newDatabase(dir);
}

async function version(db: TestDatabase): Promise<{ version: number; steps: number }> {
  if (db.kind === "sqlite") {
    const v = Number((await db.query("PRAGMA user_version"))[0]!.user_version);
    return { version: v, steps: v };
  }
  const r = (await db.query("SELECT MAX(version) AS v, COUNT(*) AS n FROM schema_migrations"))[0]!;
  return { version: Number(r.v), steps: Number(r.n) };
}

describe(`schema migrations (${STORE})`, () => {
  after(() => {
    for (const d of dirs) rmSync(d, { recursive: true, force: true });
  });

  test("a database of the previous version keeps its data and gains the shared tables", async () => {
    const db = await fresh();
    await db.exec(readFileSync(join(FIXTURES, `schema-3.${STORE}.sql`), "utf8"));
    assert.equal((await version(db)).version, 3);
    const s = await start(["--auth-rate-account", "3"], { database: db });
    try {
      assert.deepEqual(await version(db), { version: CURRENT, steps: CURRENT });
      // Sign-ins made before still work, and so do the passwords.
      assert.equal((await s.get("auth/me/", FIXTURE_TOKEN)).body.email, "member@fixture.example");
      const login = await s.post("auth/login/", undefined, { email: "owner@fixture.example", password: "Fixture-pass-42" });
      assert.equal(login.status, 200, JSON.stringify(login.body));
      const owner = login.body.token as string;
      const ws = "fixture-team-123456";
      const list = (await s.get("workspaces/", owner)).body.workspaces;
      assert.deepEqual(list.find((w: { code: string }) => w.code === ws),
        { code: ws, name: "Fixture Team", manager_email: "owner@fixture.example", added: "2023-11-14T22:18:20.000Z", personal: false });
      const members = (await s.get("members/", owner, { workspace: ws })).body;
      assert.deepEqual(members.members.map((m: { email: string; role: string }) => [m.email, m.role]),
        [["owner@fixture.example", "Owner"], ["member@fixture.example", "Operator"]]);
      assert.deepEqual(members.invitations.map((i: { email: string }) => i.email), ["later@fixture.example"]);
      assert.deepEqual((await s.get("policy/", owner, { workspace: ws })).body.overrides, { "drones:viewer": false });
      const activity = (await s.get("activity/", owner, { workspace: ws })).body.activity;
      assert.ok(activity.some((a: { title: string; tags: string[] }) => a.title === "Fixture flight planned" && a.tags[0] === ws));
      const configs = (await s.get("configs/", FIXTURE_TOKEN, { workspace: ws })).body;
      assert.equal(JSON.stringify(configs).includes('"altitude":"120"'), true, JSON.stringify(configs));
      assert.deepEqual(Object.keys((await s.get("drones/claimed/", owner, { workspace: ws })).body.claimed), [HKEY]);
      assert.equal((await s.get("builds/assigned/", owner, { workspace: ws })).body.assigned[HKEY].build, "vuzi-2.4.0");
      assert.deepEqual((await s.get("drones/names/", FIXTURE_TOKEN)).body, { names: { [HKEY]: "Heron" } });
      const notes = (await s.get("notifications/", FIXTURE_TOKEN)).body;
      assert.deepEqual([notes.unread, notes.notifications[0].title], [1, "You joined Fixture Team"]);
      // New rows take ids after the old ones.
      assert.equal((await s.post("workspaces/create/", owner, { name: "After the upgrade" })).status, 200);
      // The tables the new version added are in use: the outbox and the sign-in limits.
      assert.equal((await s.post("auth/password/reset/", undefined, { email: "member@fixture.example" })).status, 200);
      assert.equal((await s.outbox("member@fixture.example")).length, 1);
      // The reset request counted once for the account; two more, then it is over its limit.
      const tries = [];
      for (let i = 0; i < 3; i++) tries.push((await s.post("auth/login/", undefined, { email: "member@fixture.example", password: "Wrong-pass-1" })).status);
      assert.deepEqual(tries, [401, 401, 429]);
      // A second start finds nothing to do.
      const again = await start([], { share: s });
      await again.stop();
      assert.deepEqual(await version(db), { version: CURRENT, steps: CURRENT });
    } finally {
      await s.stop();
    }
  });

  test("two processes starting at once on an empty database apply each step once", async () => {
    const db = await fresh();
    if (db.kind === "sqlite") await db.exec("PRAGMA journal_mode = WAL");
    const [a, b] = await Promise.all([start([], { database: db }), start([], { database: db })]);
    try {
      assert.deepEqual(await version(db), { version: CURRENT, steps: CURRENT });
      const token = await a.signUp("early@example.org");
      assert.equal((await b.get("auth/me/", token)).status, 200);
    } finally {
      await b.stop();
      await a.stop().catch(() => undefined);
    }
  });

  test("a database newer than the service is refused with a clear message", async () => {
    const db = await fresh();
    if (db.kind === "sqlite") await db.exec("CREATE TABLE later_things (x INTEGER); PRAGMA user_version = 99;");
    else await db.exec("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL); INSERT INTO schema_migrations VALUES (99, 0);");
    await assert.rejects(start([], { database: db }), /schema version 99, newer than this service knows \(4\)/);
    assert.equal((await version(db)).version, 99, "left as it was");
    await db.drop();
  });
});
