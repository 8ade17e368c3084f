import type { FastifyInstance } from "fastify";
import { DAY_MS, limitAuth, type Deps } from "../context.js";
import { fail, refuse } from "../errors.js";
import { route } from "../route.js";
import { burnPasswordCheck, digest, hashPassword, newCode, newToken, sameDigest, verifyPassword } from "../secrets.js";
import type { AccountRow } from "../store/store.js";
import { normEmail, obj, str } from "../validate.js";
import { joinInvited, newWorkspaceCode } from "./workspaces.js";

export const CODE_TTL_MS = 15 * 60_000;
export const RESEND_AFTER_MS = 60_000;
export const MAX_CODE_TRIES = 5;
export const LOCK_AFTER_FAILURES = 10;
export const LOCK_MS = 15 * 60_000;
export const RESET_TTL_MS = 30 * 60_000;

const PASSWORD = str({ max: 1024 });

function checkPassword(p: string): void {
  if (p.length < 8) refuse("passwordWeak", "$.password");
}

async function startSession(d: Deps, a: AccountRow): Promise<{ token: string; expiresAt: number }> {
  const token = newToken();
  const now = d.clock.now();
  const expiresAt = now + d.opts.tokenDays * DAY_MS;
  await d.store.createSession({ tokenDigest: digest(token), accountId: a.id, createdAt: now, expiresAt });
  return { token, expiresAt };
}

export function authRoutes(app: FastifyInstance, d: Deps): void {
  const EMAIL = str({ max: 320 });

  route(app, d, "POST auth/register/", { auth: "none", body: obj({ email: EMAIL, password: PASSWORD }) }, async ({ body: b, req }) => {
    const email = normEmail(b.email);
    await limitAuth(d, req, email);
    checkPassword(b.password);
    if (await d.store.accountByEmail(email)) fail("emailExists");
    const now = d.clock.now();
    const prev = await d.store.registration(email);
    if (prev && now - prev.sentAt < RESEND_AFTER_MS) fail("tooSoon");
    // While a code is still valid, only the person who chose the pending password may ask
    // for a new one: otherwise a stranger could swap in a password of their own and wait for
    // the owner of the address to enter the newest code.
    if (prev && now <= prev.codeExpires && !(await verifyPassword(b.password, prev.passwordHash))) fail("tooSoon");
    const code = newCode();
    await d.store.putRegistration({
      email, passwordHash: await hashPassword(b.password), codeDigest: digest(`${email}:${code}`),
      codeExpires: now + CODE_TTL_MS, attempts: 0, sentAt: now,
    });
    const sent = await d.outbox.send({
      to: email, kind: "verification", code, at: d.clock.iso(now),
      subject: "Your NORVALE Vuzi verification code",
      body: `Your verification code is ${code}. It expires in ${CODE_TTL_MS / 60_000} minutes.`,
    });
    if (!sent.emailed) {
      await d.store.deleteRegistration(email);
      fail("mailFailed");
    }
    return { ok: true, email };
  });

  route(app, d, "POST auth/verify/", { auth: "none", body: obj({ email: EMAIL, code: str({ max: 40 }) }) }, async ({ body: b, req }) => {
    const email = normEmail(b.email);
    await limitAuth(d, req, email);
    const code = b.code.trim();
    if (!/^[0-9]{6}$/.test(code)) refuse("codeFormat", "$.code");
    const reg = await d.store.registration(email);
    if (!reg) fail("codeWrong");
    if (reg.attempts >= MAX_CODE_TRIES) fail("tooManyAttempts");
    if (d.clock.now() > reg.codeExpires) fail("codeExpired");
    if (!sameDigest(digest(`${email}:${code}`), reg.codeDigest)) {
      const tries = reg.attempts + 1;
      await d.store.setRegistrationAttempts(email, tries);
      fail(tries >= MAX_CODE_TRIES ? "tooManyAttempts" : "codeWrong");
    }
    const now = d.clock.now();
    const account = await d.store.createAccount({
      email, passwordHash: reg.passwordHash, now,
      personal: { code: await newWorkspaceCode(d, "personal"), name: "Personal Workspace" },
    });
    await d.store.deleteRegistration(email);
    if (!account) fail("emailExists");
    await joinInvited(d, account);
    const s = await startSession(d, account);
    return { ok: true, token: s.token, email };
  });

  route(app, d, "POST auth/login/", { auth: "none", body: obj({ email: EMAIL, password: PASSWORD }) }, async ({ body: b, req }) => {
    const email = normEmail(b.email);
    await limitAuth(d, req, email);
    const account = await d.store.accountByEmail(email);
    if (!account) {
      await burnPasswordCheck(b.password);
      fail("badCredentials");
    }
    if (account.lockedUntil > d.clock.now()) fail("locked");
    if (!(await verifyPassword(b.password, account.passwordHash))) {
      if (await d.store.loginFailed(account.id, LOCK_AFTER_FAILURES, d.clock.now() + LOCK_MS)) {
        d.log(`auth: account ${account.id} locked for ${LOCK_MS / 60_000} minutes after ${LOCK_AFTER_FAILURES} failed sign-ins`);
      }
      fail("badCredentials");
    }
    if (account.failedLogins !== 0 || account.lockedUntil !== 0) await d.store.setLoginState(account.id, 0, 0);
    // Invitations that arrived while a join was interrupted are taken up here.
    await joinInvited(d, account);
    const s = await startSession(d, account);
    return { ok: true, token: s.token, email, expires_at: d.clock.iso(s.expiresAt) };
  });

  route(app, d, "POST auth/password/reset/", { auth: "none", body: obj({ email: EMAIL }) }, async ({ body: b, req }) => {
    const email = normEmail(b.email);
    await limitAuth(d, req, email);
    const now = d.clock.now();
    // Spaced per e-mail, whether or not an account has it, so the answer tells nothing.
    if (!(await d.store.spaced(`reset:${email}`, RESEND_AFTER_MS, now))) fail("tooSoon");
    const account = await d.store.accountByEmail(email);
    if (account) {
      const token = newToken();
      await d.store.createReset({ digest: digest(token), accountId: account.id, expiresAt: now + RESET_TTL_MS });
      // The token travels in the fragment, so it never reaches a server log.
      const link = `${d.publicUrl()}/reset-password#token=${token}`;
      const sent = await d.outbox.send({
        to: email, kind: "reset", link, at: d.clock.iso(now),
        subject: "Reset your NORVALE Vuzi password",
        body: `Open this link to set a new password: ${link}\nThe link expires in 30 minutes. If you did not ask for it, ignore this message.`,
      });
      if (!sent.emailed) fail("mailFailed");
    }
    return { ok: true };
  });

  route(app, d, "POST auth/password/set/", { auth: "none", body: obj({ token: str({ max: 200 }), password: PASSWORD }) }, async ({ body: b, req }) => {
    await limitAuth(d, req, null);
    checkPassword(b.password);
    const accountId = await d.store.takeReset(digest(b.token), d.clock.now());
    if (accountId === undefined) fail("codeExpired");
    await d.store.setPasswordHash(accountId, await hashPassword(b.password));
    await d.store.setLoginState(accountId, 0, 0);
    await d.store.deleteSessionsOf(accountId);
    return { ok: true };
  });

  route(app, d, "POST auth/password/change/", { auth: "token", body: obj({ current: PASSWORD, password: PASSWORD }) }, async ({ who: c, body: b, req }) => {
    await limitAuth(d, req, c.account.email);
    // 403, not 401: a mistyped current password must not end the sign-in.
    if (!(await verifyPassword(b.current, c.account.passwordHash))) fail("badCredentials", 403);
    checkPassword(b.password);
    await d.store.setPasswordHash(c.account.id, await hashPassword(b.password));
    await d.store.deleteSessionsOf(c.account.id, c.tokenDigest);
    return { ok: true };
  });

  route(app, d, "POST auth/logout/", { auth: "none" }, async ({ req }) => {
    const token = req.headers["x-vuzi-token"];
    if (typeof token === "string" && token !== "" && token.length <= 200) await d.store.deleteSession(digest(token));
    return { ok: true };
  });

  route(app, d, "GET auth/me/", { auth: "token" }, async ({ who: c }) => {
    return { email: c.account.email, created: d.clock.iso(c.account.createdAt) };
  });
}
