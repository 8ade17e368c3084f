// The store's units of work that read and then write, called directly and at once: each
// decides on what is stored when it runs, never on what its caller read before.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Outbox } from "../outbox.js";
import { PostgresStore } from "../store/postgres.js";
import { SqliteStore } from "../store/sqlite.js";
import type { Store } from "../store/store.js";
import { newDatabase, STORE, type TestDatabase } from "./harness.js";

describe(`store units of work (${STORE})`, () => {
  let dir: string;
  let db: TestDatabase;
  let store: Store;
  let n = 0;
  const account = async (name: string) => {
    const a = await store.createAccount({ email: `${name}@example.org`, passwordHash: "x", now: 1, personal: { code: `p-${name}-${n++}`, name: "Personal Workspace" } });
    return a!.id;
  };
  const owners = async (ws: number) => (await store.members(ws)).filter((m) => m.role === "owner").map((m) => m.accountId);

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "vuzi-store-test-"));
    db = await newDatabase(dir);
    store = db.kind === "sqlite" ? new SqliteStore(db.args[1]!) : await PostgresStore.open(db.args[1]!);
  });
  after(async () => {
    await store.close();
    await db.drop();
    rmSync(dir, { recursive: true, force: true });
  });

  test("a hand-over decided before another one changes nothing", async () => {
    const [o, h1, h2] = [await account("o1"), await account("h1"), await account("h2")];
    const ws = (await store.createWorkspace({ code: "handover-1", name: "H", ownerId: o, personal: false, now: 1 })).id;
    for (const h of [h1, h2]) assert.equal(await store.addMember(ws, h, "admin", 2), true);
    assert.equal(await store.addMember(ws, h1, "viewer", 3), false, "a member already");
    // Both hand-overs were allowed while o owned the workspace; they run at once.
    const done = await Promise.all([store.transferOwnership(ws, o, h1), store.transferOwnership(ws, o, h2)]);
    assert.equal(done.filter(Boolean).length, 1);
    const heir = done[0] ? h1 : h2;
    assert.deepEqual(await owners(ws), [heir]);
    assert.equal((await store.workspaceById(ws))!.ownerId, heir);
    assert.equal(await store.role(ws, o), "admin");
    // The owner is never demoted or removed, whoever asks.
    assert.equal(await store.setRole(ws, heir, "viewer"), undefined);
    assert.equal(await store.removeMember(ws, heir), false);
    assert.deepEqual(await owners(ws), [heir]);
  });

  test("a role change or removal allowed for a role the actor has lost changes nothing", async () => {
    const [o, a1, a2, m] = [await account("o2"), await account("a1"), await account("a2"), await account("m2")];
    const ws = (await store.createWorkspace({ code: "duel-1", name: "D", ownerId: o, personal: false, now: 1 })).id;
    await store.addMember(ws, a1, "admin", 2);
    await store.addMember(ws, a2, "admin", 2);
    await store.addMember(ws, m, "viewer", 2);
    // Each admin demotes the other at once: one of them goes first, the other has lost the right.
    const duel = await Promise.all([
      store.setRole(ws, a2, "viewer", { accountId: a1, role: "admin" }),
      store.setRole(ws, a1, "viewer", { accountId: a2, role: "admin" }),
    ]);
    assert.deepEqual(duel.filter((w) => w !== undefined), ["admin"]);
    const loser = duel[0] !== undefined ? a2 : a1;
    assert.deepEqual([await store.role(ws, a1), await store.role(ws, a2)].sort(), ["admin", "viewer"]);
    assert.equal(await store.setRole(ws, m, "operator", { accountId: loser, role: "admin" }), undefined);
    assert.equal(await store.removeMember(ws, m, { accountId: loser, role: "admin" }), false);
    assert.equal(await store.role(ws, m), "viewer");
    // Changes by one who holds the role answer the role they replaced.
    assert.equal(await store.setRole(ws, m, "operator", { accountId: o, role: "owner" }), "viewer");
    assert.equal(await store.setRole(ws, m, "admin", { accountId: o, role: "owner" }), "operator");
  });

  test("an invitation accepted several times at once makes one member", async () => {
    const [o, g] = [await account("o3"), await account("g3")];
    const ws = (await store.createWorkspace({ code: "invite-1", name: "I", ownerId: o, personal: false, now: 1 })).id;
    await store.putInvitation({ workspaceId: ws, email: "g3@example.org", role: "operator", invitedBy: o, invitedAt: 1 });
    const joined = await Promise.all(Array.from({ length: 6 }, () => store.acceptInvitation(ws, g, "g3@example.org", 5)));
    assert.deepEqual(joined.filter((j) => j !== undefined).map((j) => j!.role), ["operator"]);
    assert.equal(await store.role(ws, g), "operator");
    assert.deepEqual(await store.invitations(ws), []);
  });

  test("counters lose no hit", async () => {
    const counts = await Promise.all(Array.from({ length: 20 }, () => store.hit("test:k", 60_000, 1000)));
    assert.deepEqual([...counts].sort((x, y) => x - y), Array.from({ length: 20 }, (_, i) => i + 1));
    assert.equal(await store.hit("test:k", 60_000, 61_000), 1, "a new window");
    const spaced = await Promise.all(Array.from({ length: 5 }, () => store.spaced("test:s", 60_000, 1000)));
    assert.equal(spaced.filter(Boolean).length, 1);
    assert.equal(await store.spaced("test:s", 60_000, 30_000), false);
    assert.equal(await store.spaced("test:s", 60_000, 61_000), true);
    const seen = await Promise.all(Array.from({ length: 5 }, () => store.firstUse("sig-1", 9_999)));
    assert.equal(seen.filter(Boolean).length, 1);
  });

  test("wrong passwords at once lock the account once", async () => {
    const a = await account("locked4");
    const locked = await Promise.all(Array.from({ length: 12 }, () => store.loginFailed(a, 10, 5_000)));
    assert.equal(locked.filter(Boolean).length, 1);
    const row = (await store.accountById(a))!;
    assert.deepEqual([row.failedLogins, row.lockedUntil], [2, 5_000]);
  });

  test("mail is kept in the database only with the development outbox", async () => {
    const file = join(dir, "outbox.jsonl");
    const m = (to: string) => ({ to, subject: "Code", body: "Your code is 123456", kind: "verification", code: "123456", at: "2026-01-01T00:00:00Z" });
    const quiet = new Outbox(store, file, () => 1, () => undefined, false);
    assert.deepEqual(await quiet.send(m("a@example.org")), { emailed: true, error: null });
    assert.deepEqual(await store.mailFor("a@example.org"), []);
    assert.match(readFileSync(file, "utf8"), /a@example\.org/);
    const dev = new Outbox(store, null, () => 1, () => undefined, true);
    await dev.send(m("b@example.org"));
    assert.deepEqual((await store.mailFor("b@example.org")).map((x) => x.code), ["123456"]);
  });
});
