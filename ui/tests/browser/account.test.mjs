// Accounts in a real browser: the built page served by the headless bridge, talking to a real
// workspace service (development outbox and clock) on loopback, in the runner's namespace.
import { test, before, after, describe, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { launch, bridgeBinary, startBridge, startService } from "./harness.mjs";

const bin = bridgeBinary();
let service;
let backend;
let offline; // a bridge whose page is told about a service that does not answer
let browser;

before(async () => {
  if (!bin) return;
  service = await startService();
  backend = await startBridge(bin, { serviceUrl: service.url });
  offline = await startBridge(bin, { serviceUrl: "http://127.0.0.1:9" });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await backend?.stop();
  await offline?.stop();
  await service?.stop();
});

let n = 0;
const email = (who) => `${who}.${Date.now().toString(36)}${n++}@norvale.example`;
const PASSWORD = "Correct-horse-7";

async function page(hash, { url = backend.url, init } = {}) {
  const p = await browser.ctx.newPage();
  p.errors = [];
  p.on("pageerror", (e) => p.errors.push(e.message));
  if (init) await p.addInitScript(init);
  await p.goto(url + "index.html" + hash);
  await p.waitForSelector(".app");
  return p;
}

async function signIn(p, address, password = PASSWORD, { remember = true } = {}) {
  await p.getByLabel("Email").fill(address);
  await p.getByLabel("Password", { exact: true }).fill(password);
  const box = p.getByRole("checkbox", { name: "Remember me" });
  if ((await box.isChecked()) !== remember) await box.click();
  await p.getByTestId("sign-in").click();
}

const hashIs = (p, h) => p.waitForFunction((x) => location.hash === x, h);

describe("accounts against the workspace service", { skip: !bin && "vuzi-bridge is not built" }, () => {
  beforeEach(async () => {
    const p = await browser.ctx.newPage();
    await p.goto(backend.url + "index.html#/login");
    await p.evaluate(() => (localStorage.clear(), sessionStorage.clear()));
    await p.close();
  });

  test("register with the mailed code pasted with dashes, then sign in", async () => {
    const address = email("new");
    const p = await page("#/register");
    await p.getByLabel("Email").fill(address);
    await p.getByLabel("Password", { exact: true }).fill("short");
    await p.getByTestId("create-account").click();
    await p.getByText("Use at least 8 characters.").first().waitFor();
    await p.getByLabel("Password", { exact: true }).fill(PASSWORD);
    assert.equal(await p.locator("[data-score]").getAttribute("data-score"), "4");
    await p.getByLabel("Confirm password").fill(PASSWORD);
    await p.getByTestId("create-account").click();
    await p.getByText("You must accept the terms to continue.").waitFor();
    await p.getByRole("checkbox").click();
    await p.getByTestId("create-account").click();
    await p.getByText("Enter your verification code").waitFor();
    assert.ok(await p.getByText(address).isVisible());
    assert.ok(await p.getByTestId("verify").isDisabled());

    const code = await service.codeFor(address);
    assert.match(code, /^\d{6}$/);
    const dashed = code.slice(0, 3) + "-" + code.slice(3);
    await p.getByLabel("Digit 1").focus();
    await p.evaluate((text) => {
      const dt = new DataTransfer();
      dt.setData("text/plain", text);
      document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
    }, dashed);
    for (let i = 0; i < 6; i++) assert.equal(await p.getByLabel(`Digit ${i + 1}`).inputValue(), code[i]);
    assert.equal(await p.evaluate(() => document.activeElement.getAttribute("aria-label")), "Digit 6");
    await p.getByTestId("verify").click();
    await hashIs(p, "#/overview");
    await p.locator(".user-btn").getByText(address).waitFor();

    // Signing out and in again with the new account.
    await p.locator(".user-btn").click();
    await p.getByRole("menuitem", { name: "Sign out" }).click();
    await hashIs(p, "#/login");
    await signIn(p, address.toUpperCase());
    await hashIs(p, "#/overview");
    assert.ok(await p.locator(".user-btn").getByText(address.toUpperCase()).isVisible(), "shown as typed");
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test("an invitation's e-mailed link: open it, create the account, and land in the workspace", async () => {
    const owner = email("owner");
    const ownerToken = await service.account(owner, PASSWORD);
    const team = (await service.call("POST", "/api/v1/workspaces/create/", { name: "Field Team", by: owner }, ownerToken)).body;
    const invited = email("invited");
    // The invitation is sent from the page, as the settings page sends it.
    const sender = await page("#/login");
    const sent = await sender.evaluate(
      async ([url, token, body]) => (await fetch(url + "/api/v1/invite/", { method: "POST", headers: { "Content-Type": "application/json", "X-Vuzi-Token": token }, body: JSON.stringify(body) })).status,
      [service.url, ownerToken, { email: invited, workspace: team.code, role: "operator", by: owner }],
    );
    assert.equal(sent, 200);
    await sender.close();
    const mail = (await service.call("GET", "/dev/outbox?email=" + encodeURIComponent(invited))).body.messages.filter((m) => m.kind === "invitation").at(-1);
    assert.ok(mail.link.startsWith(new URL(backend.url).origin + "/#/invite?"), mail.link);
    assert.ok(mail.body.includes(mail.link));

    const p = await browser.ctx.newPage();
    p.errors = [];
    p.on("pageerror", (e) => p.errors.push(e.message));
    await p.goto(mail.link);
    await p.getByText("You are invited").waitFor();
    await p.getByText(`Sign in, or create your account, with ${invited} to join the workspace.`).waitFor();
    await p.getByTestId("invite-register").click();
    await hashIs(p, "#/register");
    assert.equal(await p.getByLabel("Email").inputValue(), invited, "the address invited is filled in");
    await p.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await p.getByLabel("Confirm password").fill(PASSWORD);
    await p.getByRole("checkbox").click();
    await p.getByTestId("create-account").click();
    await p.getByText("Enter your verification code").waitFor();
    const code = await service.codeFor(invited);
    for (let i = 0; i < 6; i++) await p.getByLabel(`Digit ${i + 1}`).fill(code[i]);
    await p.getByTestId("verify").click();
    // Back through the invitation to the overview, in the workspace it names.
    await hashIs(p, "#/overview");
    await p.locator(".toast").getByText("You joined Field Team").waitFor();
    await p.locator(".user-role", { hasText: "Operator" }).waitFor();
    assert.equal(await p.evaluate(() => localStorage.getItem("norvale-link.ui.invite")), null);

    // The same link opened by another account joins nothing and says why.
    const other = email("other");
    await service.account(other, PASSWORD);
    await p.locator(".user-btn").click();
    await p.getByRole("menuitem", { name: "Sign out" }).click();
    await hashIs(p, "#/login");
    await p.goto(mail.link);
    await p.getByTestId("invite-sign-in").click();
    await hashIs(p, "#/login");
    assert.equal(await p.getByLabel("Email").inputValue(), invited);
    await signIn(p, other);
    await p.getByText(`This invitation is for ${invited}; you are signed in as ${other}.`, { exact: false }).waitFor();
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test("a wrong password says so and keeps the form", async () => {
    const address = email("wrong");
    await service.account(address, PASSWORD);
    const p = await page("#/login");
    await p.getByTestId("sign-in").click();
    await p.getByText("Email is required.").waitFor();
    await p.getByText("Password is required.").waitFor();
    // A field's error follows the field once shown: still wrong, then right.
    await p.getByLabel("Email").fill("anna@");
    await p.getByText("Enter a valid email address.").waitFor();
    await p.getByLabel("Email").fill(address);
    await p.getByText("Enter a valid email address.").waitFor({ state: "detached" });
    await p.getByText("Password is required.").waitFor();
    await p.getByLabel("Password", { exact: true }).fill("x");
    await p.getByText("Password is required.").waitFor({ state: "detached" });
    await signIn(p, address, "Not-the-password-1");
    await p.getByRole("alert").getByText("Incorrect email or password. Please try again.").waitFor();
    assert.equal(await p.evaluate(() => location.hash), "#/login");
    assert.equal(await p.getByLabel("Email").inputValue(), address);
    // Correcting the password takes the service's answer about the old one away.
    await p.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await p.getByText("Incorrect email or password. Please try again.").waitFor({ state: "detached" });
    await p.close();
  });

  test("without Remember me a new window starts at sign-in", async () => {
    const address = email("forget");
    await service.account(address, PASSWORD);
    const p = await page("#/login");
    await signIn(p, address, PASSWORD, { remember: false });
    await hashIs(p, "#/overview");
    assert.equal(await p.evaluate(() => localStorage.getItem("norvale-link.session")), null);
    await p.reload();
    await hashIs(p, "#/overview"); // the same window keeps it
    const again = await page("#/overview");
    await hashIs(again, "#/login");
    await again.close();
    await p.close();
  });

  test("a session kept for a day is over 25 hours later", async () => {
    const address = email("day");
    await service.account(address, PASSWORD);
    const p = await browser.ctx.newPage();
    await p.clock.install();
    await p.addInitScript(() => localStorage.setItem("norvale-link.session-days", "1"));
    await p.goto(backend.url + "index.html#/login");
    await signIn(p, address);
    await hashIs(p, "#/overview");
    await service.advance(25 * 3600);
    await p.clock.fastForward(25 * 3600 * 1000);
    await hashIs(p, "#/login");
    assert.equal(await p.evaluate(() => localStorage.getItem("norvale-link.session")), null);
    await p.close();
  });

  test("an answer 401 from the service signs out to #/login", async () => {
    const address = email("revoked");
    await service.account(address, PASSWORD);
    const p = await page("#/login");
    await signIn(p, address);
    await hashIs(p, "#/overview");
    const token = await p.evaluate(() => localStorage.getItem("norvale.kestrum.token"));
    assert.ok(token);
    assert.equal((await service.call("POST", "/api/v1/auth/logout/", {}, token)).status, 200);
    await p.reload();
    await hashIs(p, "#/login");
    assert.equal(await p.evaluate(() => localStorage.getItem("norvale.kestrum.token")), null);
    await p.close();
  });

  test("a second account on the same browser never sees the first one's workspaces", async () => {
    const a = email("first");
    const b = email("second");
    const tokenA = await service.account(a, PASSWORD);
    await service.account(b, PASSWORD);
    const made = await service.call("POST", "/api/v1/workspaces/create/", { name: "Alpha Secret Team", by: a }, tokenA);
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const noted = { kind: "system", level: "warn", title: "Alpha Secret Team check", detail: "", tags: [], workspace: made.body.code, by: a };
    assert.equal((await service.call("POST", "/api/v1/activity/record/", noted, tokenA)).status, 200);
    const p = await page("#/login", {
      init: () => {
        window.__seen = [];
        new MutationObserver(() => {
          if (document.body?.innerText.includes("Alpha Secret Team")) window.__seen.push(localStorage.getItem("norvale-link.session"));
        }).observe(document, { subtree: true, childList: true, characterData: true });
      },
    });
    await signIn(p, a);
    await hashIs(p, "#/overview");
    await p.locator(".user-btn").click();
    await p.getByRole("menu").getByText(/Alpha Secret Team|Personal Workspace/).waitFor();
    await p.getByRole("menuitem", { name: "Sign out" }).click();
    await hashIs(p, "#/login");
    await p.evaluate(() => (window.__seen = []));
    // The second account's answers come late: whatever the page shows meanwhile is not the first's.
    const late = (route) => setTimeout(() => route.continue().catch(() => undefined), 1500);
    await p.route("**/api/v1/**", late);
    await signIn(p, b);
    await hashIs(p, "#/overview");
    for (const route of ["#/settings", "#/activity", "#/overview"]) {
      await p.evaluate((r) => (location.hash = r), route);
      await p.waitForTimeout(250);
    }
    await p.locator(".user-btn").click();
    await p.getByRole("menu").waitFor();
    await p.waitForTimeout(300);
    await p.unroute("**/api/v1/**", late);
    await p.getByRole("menu").getByText("Personal Workspace").waitFor();
    await p.keyboard.press("Escape");
    assert.deepEqual(await p.evaluate(() => window.__seen), [], "the first account's workspace was never shown");
    await p.close();
  });

  test("the bell shows the service's notifications and marks them read", async () => {
    const owner = email("owner");
    const guest = email("guest");
    const tokenO = await service.account(owner, PASSWORD);
    const tokenG = await service.account(guest, PASSWORD);
    const made = await service.call("POST", "/api/v1/workspaces/create/", { name: "Bell Team", by: owner }, tokenO);
    const invited = await service.call("POST", "/api/v1/invite/", { email: guest, workspace: made.body.code, role: "viewer", by: owner }, tokenO);
    assert.equal(invited.status, 200, JSON.stringify(invited.body));
    const p = await page("#/login");
    await signIn(p, guest);
    await hashIs(p, "#/overview");
    const bell = p.getByRole("button", { name: "Notifications" });
    await bell.getByText(/^\d+$/).waitFor();
    await bell.click();
    const panel = p.getByRole("dialog", { name: "Notifications" });
    await panel.locator(".bell-row[data-unread]").first().waitFor();
    await panel.getByRole("button", { name: "Mark all read" }).click();
    await panel.locator(".bell-row[data-unread]").waitFor({ state: "detached" });
    const after = await service.call("GET", "/api/v1/notifications/?email=" + encodeURIComponent(guest), null, tokenG);
    assert.equal(after.body.unread, 0, JSON.stringify(after.body));
    assert.ok(after.body.notifications.length >= 1);
    await p.close();
  });

  test("a reset request mails a link and says so", async () => {
    const address = email("reset");
    await service.account(address, PASSWORD);
    const p = await page("#/login");
    await p.getByRole("link", { name: "Forgot password?" }).click();
    await hashIs(p, "#/forgot-password");
    assert.equal(await p.evaluate(() => document.activeElement?.id), "reset-email");
    await p.keyboard.type("not-an-email");
    await p.getByTestId("send-reset").click();
    await p.getByText("Enter a valid email address.").waitFor();
    await p.getByLabel("Email").fill(address);
    await p.getByTestId("send-reset").click();
    await p.getByText("Check your inbox").waitFor();
    await p.getByText(`If an account exists for ${address}, a reset link is on its way.`, { exact: false }).waitFor();
    await p.getByText("Reset link sent.").waitFor();
    const mail = await service.call("GET", "/dev/outbox?email=" + encodeURIComponent(address));
    assert.ok(mail.body.messages.some((m) => m.kind === "reset" && m.link), JSON.stringify(mail.body));
    await p.getByRole("link", { name: "Back to sign in" }).click();
    await hashIs(p, "#/login");
    await p.close();
  });

  test("an unreachable service says so on the sign-in form", async () => {
    const p = await page("#/login", { url: offline.url });
    await signIn(p, "someone@norvale.example");
    await p.getByRole("alert").getByText("NORVALE Cloud is unreachable. Check your connection and retry.").waitFor();
    await p.close();
  });

  test("the legal pages: sections in both languages, title and back", async () => {
    const p = await page("#/register");
    await p.getByRole("link", { name: "Privacy Policy" }).click();
    await hashIs(p, "#/legal/privacy");
    // The legal pages load with their own script; count once they are drawn.
    await p.locator(".legal-body section").first().waitFor();
    assert.equal(await p.locator(".legal-body section").count(), 8);
    assert.equal(await p.title(), "Privacy Policy — NORVALE Vuzi");
    assert.equal(await p.locator(".legal-date").textContent(), "2026-08-17");
    await p.getByRole("button", { name: "UA", exact: true }).click();
    // The Ukrainian texts are fetched on the switch; the title follows once they are in.
    await p.waitForFunction(() => document.title === "Політика конфіденційності — NORVALE Vuzi", null, { timeout: 10_000 });
    await p.getByRole("button", { name: "Назад" }).click();
    await hashIs(p, "#/register");
    await p.evaluate(() => (location.hash = "#/legal/terms"));
    await p.locator(".legal-body section").first().waitFor();
    assert.equal(await p.locator(".legal-body section").count(), 6);
    await p.getByRole("button", { name: "EN", exact: true }).click();
    await p.close();
  });
});
