import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { start, type Running } from "./harness.js";

describe("accounts", () => {
  let s: Running;
  before(async () => {
    s = await start();
  });
  after(async () => {
    await s.stop();
  });

  test("a pending registration keeps its password until its code has expired", async () => {
    const email = "owner@example.org";
    let r = await s.post("auth/register/", undefined, { email, password: "Owners-pass-42" });
    assert.equal(r.status, 200);
    await s.advance(61);
    // Someone else asks for a new code with a password of their own: refused.
    r = await s.post("auth/register/", undefined, { email, password: "Intruder-pass-42" });
    assert.deepEqual([r.status, r.body.error], [429, "tooSoon"]);
    // The owner may ask again with the pending password.
    r = await s.post("auth/register/", undefined, { email, password: "Owners-pass-42" });
    assert.equal(r.status, 200);
    r = await s.post("auth/verify/", undefined, { email, code: await s.lastCode(email) });
    assert.equal(r.status, 200);
    r = await s.post("auth/login/", undefined, { email, password: "Intruder-pass-42" });
    assert.deepEqual([r.status, r.body.error], [401, "badCredentials"]);
    r = await s.post("auth/login/", undefined, { email, password: "Owners-pass-42" });
    assert.equal(r.status, 200);

    // Once the code has expired, a new registration may choose another password.
    const late = "late@example.org";
    await s.post("auth/register/", undefined, { email: late, password: "First-pass-42" });
    await s.advance(16 * 60);
    r = await s.post("auth/register/", undefined, { email: late, password: "Second-pass-42" });
    assert.equal(r.status, 200);
  });

  test("register, wrong code, expired code, verify, sign in, logout, token refused", async () => {
    const email = "ann@example.org";
    const password = "Sturdy-pass-42";
    let r = await s.post("auth/register/", undefined, { email: "  Ann@Example.org ", password });
    assert.equal(r.status, 200);
    assert.equal(r.body.email, email);
    const first = await s.lastCode(email);

    // Asking again within a minute is refused; the first code stays valid.
    r = await s.post("auth/register/", undefined, { email, password });
    assert.deepEqual([r.status, r.body.error], [429, "tooSoon"]);

    const wrong = first === "000000" ? "111111" : "000000";
    r = await s.post("auth/verify/", undefined, { email, code: wrong });
    assert.deepEqual([r.status, r.body.error], [400, "codeWrong"]);
    r = await s.post("auth/verify/", undefined, { email, code: "12345" });
    assert.deepEqual([r.status, r.body.error], [400, "codeFormat"]);

    await s.advance(16 * 60);
    r = await s.post("auth/verify/", undefined, { email, code: first });
    assert.deepEqual([r.status, r.body.error], [400, "codeExpired"]);

    // A new code after the minute has passed; the old one no longer works.
    r = await s.post("auth/register/", undefined, { email, password });
    assert.equal(r.status, 200);
    const second = await s.lastCode(email);
    if (second !== first) {
      r = await s.post("auth/verify/", undefined, { email, code: first });
      assert.equal(r.body.error, "codeWrong");
    }
    r = await s.post("auth/verify/", undefined, { email, code: second });
    assert.equal(r.status, 200);
    assert.match(r.body.token, /^[A-Za-z0-9_-]{40,}$/);
    const verifyToken = r.body.token as string;

    r = await s.post("auth/register/", undefined, { email, password });
    assert.deepEqual([r.status, r.body.error], [409, "emailExists"]);

    r = await s.post("auth/login/", undefined, { email, password: "Wrong-pass-42" });
    assert.deepEqual([r.status, r.body.error], [401, "badCredentials"]);
    r = await s.post("auth/login/", undefined, { email: "nobody@example.org", password });
    assert.deepEqual([r.status, r.body.error], [401, "badCredentials"]);

    r = await s.post("auth/login/", undefined, { email: "ANN@example.org", password });
    assert.equal(r.status, 200);
    const token = r.body.token as string;
    assert.notEqual(token, verifyToken);
    assert.equal((await s.get("auth/me/", token)).body.email, email);

    r = await s.call("POST", "auth/logout/", { token });
    assert.equal(r.status, 200);
    r = await s.get("workspaces/", token);
    assert.deepEqual([r.status, r.body.error], [401, "not authorised"]);
    // Logging out one sign-in leaves the other.
    assert.equal((await s.get("workspaces/", verifyToken)).status, 200);
  });

  test("too many wrong codes burn the code until a new one is asked for", async () => {
    const email = "tries@example.org";
    await s.post("auth/register/", undefined, { email, password: "Sturdy-pass-42" });
    const code = await s.lastCode(email);
    const wrong = code === "999999" ? "888888" : "999999";
    const errors: string[] = [];
    for (let i = 0; i < 5; i++) errors.push((await s.post("auth/verify/", undefined, { email, code: wrong })).body.error);
    assert.deepEqual(errors, ["codeWrong", "codeWrong", "codeWrong", "codeWrong", "tooManyAttempts"]);
    const r = await s.post("auth/verify/", undefined, { email, code });
    assert.deepEqual([r.status, r.body.error], [429, "tooManyAttempts"]);
  });

  test("registration input is checked", async () => {
    const cases: [unknown, number, string][] = [
      [{ email: "not-an-email", password: "Sturdy-pass-42" }, 400, "emailInvalid"],
      [{ email: "a@b.c", password: "Sturdy-pass-42" }, 400, "emailInvalid"],
      [{ email: "short@example.org", password: "1234567" }, 400, "passwordWeak"],
      [{ email: "short@example.org" }, 400, "requestRejected"],
      [{ email: 5, password: "Sturdy-pass-42" }, 400, "requestRejected"],
    ];
    for (const [body, status, error] of cases) {
      const r = await s.post("auth/register/", undefined, body);
      assert.deepEqual([r.status, r.body.error], [status, error], JSON.stringify(body));
    }
  });

  test("new account has its personal workspace", async () => {
    const token = await s.signUp("pat@example.org");
    const r = await s.get("workspaces/", token, { by: "pat@example.org" });
    assert.equal(r.status, 200);
    assert.equal(r.body.known, true);
    assert.equal(r.body.workspaces.length, 1);
    const w = r.body.workspaces[0];
    assert.deepEqual([w.name, w.personal, w.manager_email], ["Personal Workspace", true, "pat@example.org"]);
    const p = await s.get("policy/", token, { workspace: w.code, by: "pat@example.org" });
    assert.deepEqual([p.body.my_role, p.body.owner], ["Owner", "pat@example.org"]);
  });

  test("password reset by e-mailed link ends old sign-ins", async () => {
    const email = "reset@example.org";
    const old = await s.signUp(email, "First-pass-42");
    let r = await s.post("auth/password/reset/", undefined, { email });
    assert.equal(r.status, 200);
    r = await s.post("auth/password/reset/", undefined, { email });
    assert.deepEqual([r.status, r.body.error], [429, "tooSoon"]);
    // An unknown e-mail gets the same answer and no message.
    r = await s.post("auth/password/reset/", undefined, { email: "ghost@example.org" });
    assert.equal(r.status, 200);
    assert.equal((await s.outbox("ghost@example.org")).length, 0);
    r = await s.post("auth/password/reset/", undefined, { email: "nope" });
    assert.equal(r.body.error, "emailInvalid");

    const link = (await s.outbox(email)).filter((m) => m.kind === "reset").at(-1)!.link!;
    assert.ok(link.startsWith(`${s.base}/reset-password#token=`), link);
    const page = await s.call("GET", "/reset-password");
    assert.equal(page.status, 200);
    assert.match(String(page.body), /Set a new password/);
    const resetToken = new URLSearchParams(new URL(link).hash.slice(1)).get("token")!;

    r = await s.post("auth/password/set/", undefined, { token: resetToken, password: "short" });
    assert.equal(r.body.error, "passwordWeak");
    r = await s.post("auth/password/set/", undefined, { token: resetToken, password: "Second-pass-42" });
    assert.equal(r.status, 200);
    r = await s.post("auth/password/set/", undefined, { token: resetToken, password: "Third-pass-42" });
    assert.equal(r.body.error, "codeExpired", "a link works once");

    assert.equal((await s.get("workspaces/", old)).status, 401);
    assert.equal((await s.post("auth/login/", undefined, { email, password: "First-pass-42" })).status, 401);
    assert.equal((await s.post("auth/login/", undefined, { email, password: "Second-pass-42" })).status, 200);
  });

  test("changing the password keeps this sign-in and ends the others", async () => {
    const email = "change@example.org";
    const a = await s.signUp(email, "First-pass-42");
    const b = (await s.post("auth/login/", undefined, { email, password: "First-pass-42" })).body.token;
    let r = await s.post("auth/password/change/", a, { current: "Wrong-pass-1", password: "Second-pass-42" });
    assert.deepEqual([r.status, r.body.error], [403, "badCredentials"]);
    r = await s.post("auth/password/change/", a, { current: "First-pass-42", password: "Second-pass-42" });
    assert.equal(r.status, 200);
    assert.equal((await s.get("workspaces/", a)).status, 200);
    assert.equal((await s.get("workspaces/", b)).status, 401);
  });

  test("ten failed sign-ins lock the account for a while", async () => {
    const email = "lock@example.org";
    await s.signUp(email, "Right-pass-42");
    await s.advance(61); // a fresh request-limit window for this account
    for (let i = 0; i < 10; i++) {
      const r = await s.post("auth/login/", undefined, { email, password: `Wrong-${i}-pass` });
      assert.equal(r.body.error, "badCredentials");
    }
    await s.advance(61); // past the per-account request limit
    let r = await s.post("auth/login/", undefined, { email, password: "Right-pass-42" });
    assert.deepEqual([r.status, r.body.error], [403, "locked"]);
    await s.advance(15 * 60);
    r = await s.post("auth/login/", undefined, { email, password: "Right-pass-42" });
    assert.equal(r.status, 200);
  });

  test("tokens expire when unused", async () => {
    const token = await s.signUp("idle@example.org");
    await s.advance(29 * 86400);
    assert.equal((await s.get("workspaces/", token)).status, 200, "use extends the sign-in");
    await s.advance(29 * 86400);
    assert.equal((await s.get("workspaces/", token)).status, 200);
    await s.advance(31 * 86400);
    assert.equal((await s.get("workspaces/", token)).status, 401);
  });

  test("passwords, tokens and codes are stored only as digests", async () => {
    const email = "stored@example.org";
    const password = "Plain-text-pass-77";
    const token = await s.signUp(email, password);
    await s.post("auth/register/", undefined, { email: "pending@example.org", password });
    const code = await s.lastCode("pending@example.org");
    const hash = (await s.database.query(`SELECT password_hash FROM accounts WHERE email = '${email}'`))[0]!.password_hash as string;
    assert.match(hash, /^scrypt\$\d+\$\d+\$\d+\$[A-Za-z0-9_-]{22}\$[A-Za-z0-9_-]{86}$/);
    const dump = JSON.stringify([
      await s.database.query("SELECT * FROM accounts"), await s.database.query("SELECT * FROM sessions"),
      await s.database.query("SELECT * FROM registrations"),
    ]);
    for (const secret of [password, token, code]) assert.ok(!dump.includes(secret), `${secret} found in the database`);
  });
});

describe("request limits on sign-in and code requests", () => {
  test("per client address", async () => {
    const s = await start(["--auth-rate-ip", "5", "--auth-rate-account", "100"]);
    try {
      const statuses: number[] = [];
      for (let i = 0; i < 7; i++) statuses.push((await s.post("auth/login/", undefined, { email: `u${i}@example.org`, password: "Whatever-1" })).status);
      assert.deepEqual(statuses, [401, 401, 401, 401, 401, 429, 429]);
      const r = await s.post("auth/register/", undefined, { email: "new@example.org", password: "Whatever-12" });
      assert.deepEqual([r.status, r.body.error], [429, "tooManyRequests"]);
      await s.advance(61);
      assert.equal((await s.post("auth/login/", undefined, { email: "u0@example.org", password: "Whatever-1" })).status, 401);
    } finally {
      await s.stop();
    }
  });

  test("per account", async () => {
    const s = await start(["--auth-rate-account", "3"]);
    try {
      const statuses: number[] = [];
      for (let i = 0; i < 4; i++) statuses.push((await s.post("auth/login/", undefined, { email: "same@example.org", password: "Whatever-1" })).status);
      assert.deepEqual(statuses, [401, 401, 401, 429]);
      assert.equal((await s.post("auth/login/", undefined, { email: "other@example.org", password: "Whatever-1" })).status, 401);
    } finally {
      await s.stop();
    }
  });
});
