import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { start, type Running } from "./harness.js";

// Addresses that look like another one on screen belong to that one, or are refused.
describe("look-alike e-mail addresses", () => {
  let s: Running;
  before(async () => {
    s = await start(["--auth-rate-account", "1000"]);
    await s.signUp("kira@example.com");
  });
  after(() => s.stop());

  test("registration and sign-in treat them as the address they look like", async () => {
    const cases: [string, string][] = [
      ["full-width letters", "ｋｉｒａ@ｅｘａｍｐｌｅ.ｃｏｍ"],
      ["the Kelvin sign", "\u212Aira@example.com"],
      ["a trailing dot on the domain", "kira@example.com."],
      ["upper case and spaces", "  KIRA@Example.COM "],
      ["full-width at sign and dot", "kira＠example．com"],
      ["all of them at once", "\u212AＩＲＡ@ＥＸＡＭＰＬＥ.com."],
    ];
    for (const [what, email] of cases) {
      let r = await s.post("auth/register/", undefined, { email, password: "Another-pass-42" });
      assert.deepEqual([r.status, r.body], [409, { error: "emailExists" }], `${what}: no second account`);
      r = await s.post("auth/login/", undefined, { email, password: "Correct-horse-9" });
      assert.deepEqual([r.status, r.body.email], [200, "kira@example.com"], `${what}: signs in as the one account`);
      r = await s.post("auth/login/", undefined, { email, password: "Another-pass-42" });
      assert.equal(r.status, 401, `${what}: the password is the account's`);
    }
  });

  test("addresses with invisible characters are refused", async () => {
    const cases: [string, string][] = [
      ["a zero-width space", "ki\u200Bra@example.com"],
      ["a zero-width joiner", "kira\u200D@example.com"],
      ["a soft hyphen", "ki\u00ADra@example.com"],
      ["a right-to-left override", "\u202Ekira@example.com"],
      ["a control character", "kira\u0007@example.com"],
    ];
    for (const [what, email] of cases) {
      for (const path of ["auth/register/", "auth/login/"]) {
        const r = await s.post(path, undefined, { email, password: "Another-pass-42" });
        assert.deepEqual([r.status, r.body], [400, { error: "emailInvalid", field: "$.email" }], `${what} (${path})`);
      }
    }
  });

  test("a look-alike registers as the address it stands for", async () => {
    const r = await s.post("auth/register/", undefined, { email: "ＬＥＶ@example.org.", password: "Lev-pass-2026" });
    assert.deepEqual([r.status, r.body], [200, { ok: true, email: "lev@example.org" }]);
    const v = await s.post("auth/verify/", undefined, { email: "lev@example.org", code: await s.lastCode("lev@example.org") });
    assert.equal(v.status, 200);
    const token = v.body.token;
    // The acting account may name itself in any of its spellings.
    const ws = await s.personalCode(token);
    assert.equal((await s.get("members/", token, { workspace: ws, by: "ｌｅｖ@example.org." })).status, 200);
  });
});
