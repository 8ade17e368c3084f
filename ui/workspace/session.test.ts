import { setTransport } from "./client";
import { fakeService } from "../testing/fakeService";
import {
  SESSION_DAYS_KEY,
  SESSION_KEY,
  TOKEN_KEY,
  endedByService,
  expiresAtFor,
  readLifetime,
  readSession,
  setLifetime,
  signIn,
  signOut,
  startSession,
  verify,
} from "./session";

const DAY = 86_400_000;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.location.hash = "#/overview";
});
afterEach(() => {
  setTransport(null);
});

describe("session lifetime", () => {
  it.each([
    ["1", 1],
    ["7", 7],
    ["30", 30],
    ["0", 0],
    ["3", 30],
    ["", 30],
    [null, 30],
  ])("stored %j reads %d", (raw, want) => {
    if (raw !== null) localStorage.setItem(SESSION_DAYS_KEY, raw);
    expect(readLifetime()).toBe(want);
  });

  it("a day's session read 25 hours later signs out", () => {
    // Started now: starting a session reads it back at the clock's time as well.
    const t0 = Date.now();
    localStorage.setItem(SESSION_DAYS_KEY, "1");
    startSession("Anna@Norvale.UA", "tok", true, t0);
    expect(readSession(t0 + 23 * 3600_000)?.email).toBe("Anna@Norvale.UA");
    expect(readSession(t0 + 25 * 3600_000)).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it("until sign-out has no expiry; a new lifetime is counted from now", () => {
    expect(expiresAtFor(0, 5)).toBeNull();
    const now = Date.now();
    startSession("a@b.ua", "tok", false, now);
    expect(sessionStorage.getItem(SESSION_KEY)).not.toBeNull(); // not remembered: window storage only
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    setLifetime(7, now + 1000);
    expect(JSON.parse(sessionStorage.getItem(SESSION_KEY)!).expiresAt).toBe(now + 1000 + 7 * DAY);
    setLifetime(0, now + 2000);
    expect(JSON.parse(sessionStorage.getItem(SESSION_KEY)!).expiresAt).toBeNull();
  });
});

describe("signing in and out", () => {
  it("sends the e-mail trimmed and in lower case, keeps it as typed", async () => {
    const svc = fakeService({ "POST auth/login/": () => ({ body: { ok: true, token: "t1", email: "anna@norvale.ua" } }) }, () => null);
    await signIn("  Anna@Norvale.UA ", "secret12", true);
    expect(svc.seen[0].body).toEqual({ email: "anna@norvale.ua", password: "secret12" });
    expect(svc.seen[0].token).toBeNull();
    expect(localStorage.getItem(TOKEN_KEY)).toBe("t1");
    expect(JSON.parse(localStorage.getItem(SESSION_KEY)!)).toMatchObject({ email: "Anna@Norvale.UA", org: "Personal Workspace", role: "Viewer" });
  });

  it("a wrong password leaves no session", async () => {
    fakeService({ "POST auth/login/": () => ({ status: 401, body: { error: "badCredentials" } }) }, () => null);
    await expect(signIn("a@b.ua", "nope", true)).rejects.toMatchObject({ message: "badCredentials" });
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  it("verification without a token signs in with the form's password", async () => {
    const svc = fakeService(
      { "POST auth/verify/": () => ({ body: { ok: true } }), "POST auth/login/": () => ({ body: { ok: true, token: "t2" } }) },
      () => null,
    );
    await verify("a@b.ua", "123456", "pw123456");
    expect(svc.seen.map((s) => s.path)).toEqual(["auth/verify/", "auth/login/"]);
    expect(localStorage.getItem(TOKEN_KEY)).toBe("t2");
    await expect(verify("a@b.ua", "12345", "x")).rejects.toThrow("codeFormat");
  });

  it("signing out tells the service and forgets everything even when it fails", () => {
    const svc = fakeService({ "POST auth/logout/": () => "offline" }, () => localStorage.getItem(TOKEN_KEY));
    startSession("a@b.ua", "tok", true);
    signOut();
    expect(svc.seen[0]).toMatchObject({ path: "auth/logout/", token: "tok" });
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it("a session the service ended goes to sign-in", () => {
    startSession("a@b.ua", "tok", true);
    endedByService();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(window.location.hash).toBe("#/login");
  });
});
