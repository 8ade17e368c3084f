// Two service processes on one database answer as one: sessions, limits,
// concurrent membership changes, and a process killed in the middle of work.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { STORE, start, type Running } from "./harness.js";

const PASSWORD = "Correct-horse-9";

/** Members of a workspace as seen by `token`: email → role. */
async function roles(s: Running, token: string, ws: string): Promise<Record<string, string>> {
  const r = await s.get("members/", token, { workspace: ws });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return Object.fromEntries(r.body.members.map((m: { email: string; role: string }) => [m.email, m.role]));
}

describe(`two service processes on one database (${STORE})`, () => {
  let a: Running;
  let b: Running;
  before(async () => {
    a = await start(["--auth-rate-account", "1000"]);
    b = await start(["--auth-rate-account", "1000"], { share: a });
  });
  after(async () => {
    await b?.stop();
    await a?.stop();
  });

  test("a session made on one is accepted by the other, and ends on both", async () => {
    const token = await a.signUp("roaming@example.org");
    assert.equal((await b.get("auth/me/", token)).body.email, "roaming@example.org");
    const ws = (await b.post("workspaces/create/", token, { name: "Made elsewhere" })).body.code;
    assert.ok((await a.get("workspaces/", token)).body.workspaces.some((w: { code: string }) => w.code === ws));
    // The outbox is shared too: the code sent by one is read from the other.
    await a.post("auth/register/", undefined, { email: "second@example.org", password: PASSWORD });
    const v = await b.post("auth/verify/", undefined, { email: "second@example.org", code: await b.lastCode("second@example.org") });
    assert.equal(v.status, 200);
    assert.equal((await b.post("auth/logout/", token)).status, 200);
    assert.equal((await a.get("auth/me/", token)).status, 401);
  });

  test("wrong passwords sent to both count toward one lock-out", async () => {
    await a.signUp("guarded@example.org");
    const tries = await Promise.all(Array.from({ length: 10 }, (_, i) =>
      (i % 2 ? a : b).post("auth/login/", undefined, { email: "guarded@example.org", password: `Wrong-pass-${i}` })));
    assert.deepEqual(tries.map((r) => r.status), new Array(10).fill(401));
    for (const s of [a, b]) {
      const r = await s.post("auth/login/", undefined, { email: "guarded@example.org", password: PASSWORD });
      assert.deepEqual([r.status, r.body.error], [403, "locked"]);
    }
  });

  test("concurrent role changes: every answered change stays, the admins cannot both demote each other", async () => {
    const owner = await a.signUp("boss@example.org");
    const ws = (await a.post("workspaces/create/", owner, { name: "Busy team" })).body.code;
    const admins = ["adm1@example.org", "adm2@example.org"];
    const crew = ["c1@example.org", "c2@example.org", "c3@example.org", "c4@example.org", "c5@example.org", "c6@example.org"];
    const tokens: Record<string, string> = {};
    for (const e of [...admins, ...crew]) {
      tokens[e] = await (crew.indexOf(e) % 2 ? b : a).signUp(e);
      const r = await a.post("invite/", owner, { email: e, workspace: ws, role: admins.includes(e) ? "admin" : "viewer" });
      assert.equal(r.status, 200);
    }
    // Each crew member gets a new role from one admin, on alternating processes, while
    // the two admins try to demote each other.
    const wanted = ["operator", "admin", "operator", "admin", "operator", "admin"];
    const answers = await Promise.all([
      ...crew.map((e, i) => (i % 2 ? a : b).post("members/role/", tokens[admins[i % 2]!]!, { email: e, workspace: ws, role: wanted[i] })),
      a.post("members/role/", tokens[admins[0]!]!, { email: admins[1], workspace: ws, role: "viewer" }),
      b.post("members/role/", tokens[admins[1]!]!, { email: admins[0], workspace: ws, role: "viewer" }),
    ]);
    const crewAnswers = answers.slice(0, crew.length);
    const duel = answers.slice(crew.length);
    const after = await roles(b, owner, ws);
    // A crew change may be refused only because its admin lost the duel first.
    crewAnswers.forEach((r, i) => {
      if (r.status === 200) assert.equal(after[crew[i]!], wanted[i]!.replace(/^./, (c) => c.toUpperCase()), crew[i]);
      else assert.equal(r.status, 403);
    });
    assert.equal(duel.filter((r) => r.status === 200).length, 1, JSON.stringify(duel.map((r) => r.body)));
    assert.deepEqual(admins.map((e) => after[e]).sort(), ["Admin", "Viewer"]);
    // One activity line per answered change, each saying what the role was.
    const changed = JSON.stringify((await a.get("activity/", owner, { workspace: ws, limit: "500" })).body);
    const granted = answers.filter((r) => r.status === 200).length;
    assert.equal((changed.match(/ is now (Operator|Admin|Viewer)/g) ?? []).length, granted);
  });

  test("two hand-overs at once leave exactly one owner, and a leaving member is never the owner", async () => {
    const owner = await a.signUp("founder@example.org");
    const ws = (await a.post("workspaces/create/", owner, { name: "Handover race" })).body.code;
    const heirs = ["heir1@example.org", "heir2@example.org"];
    const tokens: string[] = [];
    for (const e of heirs) {
      tokens.push(await b.signUp(e));
      await b.post("invite/", owner, { email: e, workspace: ws, role: "admin" });
    }
    const answers = await Promise.all([
      a.post("members/role/", owner, { email: heirs[0], workspace: ws, role: "owner" }),
      b.post("members/role/", owner, { email: heirs[1], workspace: ws, role: "owner" }),
      // The first heir leaves at the same time; it may go only while it is not the owner.
      b.post("members/leave/", tokens[0]!, { workspace: ws }),
    ]);
    assert.equal(answers.slice(0, 2).filter((r) => r.status === 200).length, 1, JSON.stringify(answers.map((r) => r.body)));
    const all = await roles(a, owner, ws);
    const owners = Object.entries(all).filter(([, r]) => r === "Owner").map(([e]) => e);
    assert.equal(owners.length, 1, JSON.stringify(all));
    const policy = await b.get("policy/", owner, { workspace: ws });
    assert.equal(policy.body.owner, owners[0]);
    if (answers[2]!.status === 200) assert.equal(all[heirs[0]!], undefined);
    else assert.deepEqual([answers[2]!.status, answers[2]!.body.error, owners[0]], [409, "ownerCannotLeave", heirs[0]]);
  });

  test("an invitation accepted many times at once makes one membership and one notice", async () => {
    const owner = await a.signUp("host@example.org");
    const ws = (await a.post("workspaces/create/", owner, { name: "Invited twice" })).body.code;
    const guest = await b.signUp("guest@example.org");
    // An invitation that waited while its account already existed (a join interrupted before).
    await a.database.query(`INSERT INTO invitations (workspace_id, email, role, invited_by, invited_at)
      VALUES ((SELECT id FROM workspaces WHERE code = '${ws}'), 'guest@example.org', 'operator',
      (SELECT id FROM accounts WHERE email = 'host@example.org'), 1)`);
    const answers = await Promise.all([
      ...Array.from({ length: 8 }, (_, i) => (i % 2 ? a : b).post("invite/accept/", guest, { workspace: ws })),
      a.post("auth/login/", undefined, { email: "guest@example.org", password: PASSWORD }),
    ]);
    assert.deepEqual(answers.map((r) => r.status), new Array(9).fill(200));
    assert.equal((await roles(a, owner, ws))["guest@example.org"], "Operator");
    const notes = (await b.get("notifications/", guest)).body.notifications.filter((n: { title: string }) => n.title === "You joined Invited twice");
    assert.equal(notes.length, 1);
    const joinedLines = JSON.stringify((await a.get("activity/", owner, { workspace: ws })).body).match(/guest@example\.org joined/g) ?? [];
    assert.equal(joinedLines.length, 1);
  });
});

describe(`sign-in limits count across processes (${STORE})`, () => {
  test("per account and per client address", async () => {
    const a = await start(["--auth-rate-account", "4", "--auth-rate-ip", "9"]);
    const b = await start(["--auth-rate-account", "4", "--auth-rate-ip", "9"], { share: a });
    try {
      // Four tries for one account, alternating: the fifth is refused on either process.
      for (let i = 0; i < 4; i++) {
        const r = await (i % 2 ? b : a).post("auth/login/", undefined, { email: "nobody@example.org", password: "Wrong-pass-1" });
        assert.equal(r.status, 401);
      }
      for (const s of [a, b]) {
        const r = await s.post("auth/login/", undefined, { email: "nobody@example.org", password: "Wrong-pass-1" });
        assert.deepEqual([r.status, r.body.error], [429, "tooManyRequests"]);
      }
      // Six requests so far from this address; three more with other accounts, then the address is spent.
      for (let i = 0; i < 3; i++) {
        const r = await (i % 2 ? a : b).post("auth/login/", undefined, { email: `other${i}@example.org`, password: "Wrong-pass-1" });
        assert.equal(r.status, 401);
      }
      const r = await a.post("auth/login/", undefined, { email: "fresh@example.org", password: "Wrong-pass-1" });
      assert.deepEqual([r.status, r.body.error], [429, "tooManyRequests"]);
    } finally {
      await b.stop();
      await a.stop();
    }
  });
});

describe(`a process killed in the middle of work (${STORE})`, () => {
  test("loses nothing it answered; the other carries on with the same sessions", async () => {
    const a = await start();
    const b = await start([], { share: a });
    try {
      const token = await a.signUp("steady@example.org");
      const ws = await a.personalCode(token);
      const answered: string[] = [];
      let sent = 0;
      let stop = false;
      // Writers keep four requests in flight at the process until it is killed.
      const writer = async () => {
        while (!stop && sent < 2000) {
          const title = `entry ${sent++}`;
          try {
            const r = await a.post("activity/record/", token, { workspace: ws, kind: "system", level: "info", title });
            if (r.status === 200) answered.push(title);
          } catch {
            return; // the connection died with the process
          }
        }
      };
      const writers = Array.from({ length: 4 }, writer);
      while (answered.length < 40) await new Promise((res) => setTimeout(res, 5));
      await a.kill();
      stop = true;
      await Promise.all(writers);
      assert.equal((await b.get("auth/me/", token)).status, 200, "the session outlives its process");
      const r = await b.get("activity/", token, { workspace: ws, limit: "1000" });
      assert.equal(r.status, 200);
      const kept = new Set(JSON.stringify(r.body).match(/entry [0-9]+/g));
      const lost = answered.filter((t) => !kept.has(t));
      assert.deepEqual(lost, [], `${lost.length} of ${answered.length} answered writes lost`);
    } finally {
      await b.stop();
      await a.stop();
    }
  });
});

describe(`health and readiness (${STORE})`, () => {
  test("both answer while the database is there; readiness fails without it", async () => {
    const s = await start();
    try {
      assert.deepEqual([(await s.get("/healthz", undefined)).status, (await s.get("/readyz", undefined)).body], [200, { ok: true }]);
      if (STORE === "postgres") {
        // The database goes away under the running process.
        await s.database.drop();
        const r = await s.get("/readyz", undefined);
        assert.deepEqual([r.status, r.body], [503, { error: "serverProblem" }]);
        assert.equal((await s.get("/healthz", undefined)).status, 200, "the process itself is alive");
      }
    } finally {
      await s.stop();
    }
  });
});
