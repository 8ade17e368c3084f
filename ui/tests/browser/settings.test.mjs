// The settings and activity pages in a real browser, against the headless bridge and the
// real workspace service. One workspace with an Owner, an Admin, an Operator and a Viewer,
// set up through the service's own API; the page is signed in as each of them in turn.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { launch, bridgeBinary, startBridge, startService } from "./harness.mjs";

const bin = bridgeBinary();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A service request under /api/v1/; a GET takes its values as the query. */
function api(method, path, values, token) {
  if (method !== "GET" || !values) return service.call(method, "/api/v1/" + path, values, token);
  return service.call(method, "/api/v1/" + path + "?" + new URLSearchParams(values), undefined, token);
}

/** Retries `check` for up to five seconds; its last failure is the test's. */
async function eventually(check) {
  for (let i = 0; ; i++) {
    try {
      return await check();
    } catch (e) {
      if (i >= 50) throw e;
      await sleep(100);
    }
  }
}
const DAY_S = 86_400;

const OWNER = "owner@vuzi.test";
const ADMIN = "ada.admin@vuzi.test";
const OPERATOR = "otto.operator@vuzi.test";
const VIEWER = "vera.viewer@vuzi.test";
const PASSWORD = "Correct-horse-9";

let service;
let bridge;
let browser;
const tokens = {};
let team; // the shared workspace's code

describe("settings and activity pages", { skip: bin ? false : "vuzi-bridge is not built" }, () => {
  before(async () => {
    // Many accounts sign up and in from one address here: lift the sign-in rate limits.
    service = await startService({ extraArgs: ["--auth-rate-ip", "100000", "--auth-rate-account", "1000"] });
    bridge = await startBridge(bin, { serviceUrl: service.url });
    browser = await launch({ permissions: ["clipboard-read", "clipboard-write"] });
    for (const email of [OWNER, ADMIN, OPERATOR, VIEWER]) tokens[email] = await service.account(email, PASSWORD);
    const made = await api("POST", "workspaces/create/", { name: "Field Team" }, tokens[OWNER]);
    assert.equal(made.status, 200);
    team = made.body.code;
    for (const [email, role] of [
      [ADMIN, "admin"],
      [OPERATOR, "operator"],
      [VIEWER, "viewer"],
    ]) {
      const r = await api("POST", "invite/", { email, workspace: team, role }, tokens[OWNER]);
      assert.equal(r.body.joined_now, true, JSON.stringify(r.body));
    }
  });
  after(async () => {
    await browser?.close();
    await bridge?.stop();
    await service?.stop();
  });

  /** A page signed in as `email` with the team workspace active; requests to the service are kept. */
  async function as(email, hash, { lang = "EN", now } = {}) {
    const page = await browser.ctx.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    page.errors = errors;
    page.requests = [];
    page.on("request", (r) => r.url().startsWith(service.url) && page.requests.push({ method: r.method(), path: new URL(r.url()).pathname, body: r.postData() }));
    if (now) await page.clock.setFixedTime(now);
    await page.addInitScript(
      ([email, token, team, lang]) => {
        localStorage.clear();
        sessionStorage.clear();
        localStorage.setItem("norvale.kestrum.token", token);
        localStorage.setItem("norvale-link.session", JSON.stringify({ email, org: "Personal Workspace", role: "Viewer", expiresAt: null }));
        localStorage.setItem("norvale.kestrum.active.v2." + encodeURIComponent(email), team);
        localStorage.setItem("norvale-link.lang", lang);
      },
      [email, tokens[email], team, lang],
    );
    await page.goto(bridge.url + "index.html" + hash);
    await page.waitForSelector(".app");
    return page;
  }

  /** Waits until the page knows the role it holds in the team workspace. */
  const ready = (page, role) => page.locator(".user-role", { hasText: role }).waitFor();
  const policyOf = async () => (await api("GET", "policy/", { workspace: team }, tokens[OWNER])).body.overrides;

  /** Opens a user row's menu. */
  async function rowMenu(page, email) {
    await page.locator("tr", { hasText: email }).getByRole("button", { name: "Row actions" }).click();
    await page.getByRole("menu").waitFor();
  }

  test("an Operator sees the invitation refused and the permission table read-only", async () => {
    const page = await as(OPERATOR, "#/settings");
    await ready(page, "Operator");
    await page.locator("tr", { hasText: VIEWER }).waitFor();
    const invite = page.getByRole("button", { name: "Invite user" });
    assert.equal(await invite.isDisabled(), true);
    assert.equal(await page.locator("span[title='Your role does not allow that.']").filter({ has: invite }).count(), 1);
    await page.getByText("Only roles with permission management can change this table.").waitFor();
    const switches = page.getByRole("switch");
    assert.equal(await switches.count(), 15);
    for (let i = 0; i < 15; i++) assert.equal(await switches.nth(i).isDisabled(), true);
    assert.equal(await page.getByRole("switch", { name: "Activity — Operator" }).getAttribute("aria-checked"), "true");
    assert.equal(await page.getByRole("switch", { name: "Activity — Viewer" }).getAttribute("aria-checked"), "false");
    // Every row's actions are disabled for them.
    await rowMenu(page, VIEWER);
    assert.equal(await page.getByRole("menuitem", { name: "Remove from workspace" }).getAttribute("aria-disabled"), "true");
    await page.keyboard.press("Escape");
    // Not the owner: they may leave, not delete, and cannot rename.
    assert.equal(await page.getByRole("button", { name: "Leave workspace" }).count(), 1);
    assert.equal(await page.getByRole("button", { name: "Delete workspace" }).count(), 0);
    assert.equal(await page.getByLabel("Workspace name").getAttribute("readonly"), "");
    assert.equal(await page.getByRole("button", { name: "Save changes" }).count(), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("the Owner may delete but not leave; an Admin may leave but not delete", async () => {
    const owner = await as(OWNER, "#/settings");
    await ready(owner, "Owner");
    await owner.getByRole("button", { name: "Delete workspace" }).waitFor();
    assert.equal(await owner.getByRole("button", { name: "Leave workspace" }).count(), 0);
    assert.equal(await owner.getByRole("button", { name: "Invite user" }).isDisabled(), false);
    await owner.close();

    const admin = await as(ADMIN, "#/settings");
    await ready(admin, "Admin");
    await admin.getByRole("button", { name: "Leave workspace" }).waitFor();
    assert.equal(await admin.getByRole("button", { name: "Delete workspace" }).count(), 0);
    // The leave dialog names the workspace; cancelling it leaves everything as it was.
    await admin.getByRole("button", { name: "Leave workspace" }).click();
    const dialog = admin.getByRole("dialog", { name: "Leave Field Team?" });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(admin.requests.filter((r) => r.path.endsWith("/members/leave/")).length, 0);
    await admin.close();
  });

  test("switching Activity on for Viewer stores a true override, and off removes it", async () => {
    const page = await as(ADMIN, "#/settings");
    await ready(page, "Admin");
    const sw = page.getByRole("switch", { name: "Activity — Viewer" });
    await sw.waitFor();
    assert.equal(await sw.isDisabled(), false);
    const saved = () => page.waitForResponse((r) => r.url().endsWith("/api/v1/policy/save/"));
    let answer = saved();
    await sw.click();
    assert.equal(await sw.getAttribute("aria-checked"), "true");
    assert.equal((await answer).status(), 200);
    assert.deepEqual(await policyOf(), { "activity:viewer": true });
    // The Viewer reads the activity from now on.
    assert.equal((await api("GET", "activity/", { workspace: team }, tokens[VIEWER])).status, 200);
    answer = saved();
    await sw.click();
    assert.equal((await answer).status(), 200);
    assert.deepEqual(await policyOf(), {});
    assert.equal((await api("GET", "activity/", { workspace: team }, tokens[VIEWER])).status, 403);
    assert.equal(await sw.getAttribute("aria-checked"), "false");
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("inviting an e-mail that is already pending shows the duplicate message and sends nothing", async () => {
    const pending = "pending.pilot@vuzi.test";
    assert.equal((await api("POST", "invite/", { email: pending, workspace: team, role: "viewer" }, tokens[OWNER])).status, 200);
    const page = await as(ADMIN, "#/settings");
    await ready(page, "Admin");
    const row = page.locator("tr", { hasText: pending });
    await row.getByText("Pending", { exact: true }).waitFor();
    await page.getByRole("button", { name: "Invite user" }).click();
    const dialog = page.getByRole("dialog", { name: "Invite a user" });
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /They’ll receive an email invitation to join this workspace\. — Field Team/);
    await dialog.getByLabel("Email").fill("Pending.Pilot@VUZI.test");
    await dialog.getByRole("button", { name: "Send invite" }).click();
    await dialog.getByText("An account with this email already exists. Sign in instead.").waitFor();
    await page.waitForTimeout(300);
    assert.equal(page.requests.filter((r) => r.path === "/api/v1/invite/").length, 0, "nothing was sent");

    // A new e-mail goes out as a Viewer, and shows as a pending row.
    await dialog.getByLabel("Email").fill("new.pilot@vuzi.test");
    await dialog.getByRole("button", { name: "Viewer" }).click();
    await dialog.getByRole("button", { name: "Send invite" }).click();
    await page.getByRole("status").getByText("Invitation emailed to new.pilot@vuzi.test").waitFor();
    await dialog.waitFor({ state: "detached" });
    const sent = page.requests.filter((r) => r.path === "/api/v1/invite/").map((r) => JSON.parse(r.body));
    assert.deepEqual(sent, [{ email: "new.pilot@vuzi.test", workspace: team, role: "viewer", by: ADMIN }]);
    await page.locator("tr", { hasText: "new.pilot@vuzi.test" }).getByText("Pending", { exact: true }).waitFor();

    // Withdrawing it through the row menu.
    await rowMenu(page, "new.pilot@vuzi.test");
    await page.getByRole("menuitem", { name: "Remove from workspace" }).click();
    await page.getByRole("status").getByText("Invitation to new.pilot@vuzi.test withdrawn").waitFor();
    await page.locator("tr", { hasText: "new.pilot@vuzi.test" }).waitFor({ state: "detached" });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("removing a member asks first, then removes them on the service", async () => {
    const temp = "temp.member@vuzi.test";
    tokens[temp] = await service.account(temp, PASSWORD);
    await api("POST", "invite/", { email: temp, workspace: team, role: "operator" }, tokens[OWNER]);
    const page = await as(OWNER, "#/settings");
    await ready(page, "Owner");
    const row = page.locator("tr", { hasText: temp });
    await rowMenu(page, temp);
    await page.getByRole("menuitem", { name: "Remove from workspace" }).click();
    const dialog = page.getByRole("dialog", { name: `Remove ${temp}?` });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Remove from workspace" }).click();
    await page.getByRole("status").getByText(`${temp} removed from the workspace`).waitFor();
    await row.waitFor({ state: "detached" });
    const members = (await api("GET", "members/", { workspace: team }, tokens[OWNER])).body.members.map((m) => m.email);
    assert.ok(!members.includes(temp), members.join());
    assert.equal((await api("GET", "members/", { workspace: team }, tokens[temp])).status, 403);

    // The owner's own row stays locked.
    await rowMenu(page, OWNER);
    assert.equal(await page.getByRole("menuitem", { name: "Remove from workspace" }).getAttribute("aria-disabled"), "true");
    await page.keyboard.press("Escape");
    await page.close();
  });

  test("changing the password: the error on a wrong one, the mark only after success", async () => {
    const email = "pw.changer@vuzi.test";
    tokens[email] = await service.account(email, PASSWORD);
    const page = await as(email, "#/settings");
    await page.getByRole("button", { name: "Change password" }).click();
    const dialog = page.getByRole("dialog", { name: "Change password" });
    await dialog.waitFor();
    const submit = dialog.getByRole("button", { name: "Change password" });
    await dialog.getByLabel("Current password").fill("Not-my-password-1");
    await dialog.getByLabel("New password").fill("short");
    await dialog.getByText("Use at least 8 characters.").waitFor();
    await dialog.getByLabel("New password").fill("Brand-new-pass-7");
    await dialog.getByLabel("Confirm password").fill("Brand-new-pass-8");
    await dialog.getByText("Passwords do not match.").waitFor();
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByLabel("Confirm password").fill("Brand-new-pass-7");
    await submit.click();
    await dialog.getByRole("alert").getByText("That is not your current password.").waitFor();
    assert.equal(await page.getByText("Password changed").count(), 0);

    await dialog.getByLabel("Current password").fill(PASSWORD);
    await dialog.getByLabel("Current password").press("Enter");
    await dialog.waitFor({ state: "detached" });
    await page.getByText("Password changed").waitFor();
    // This window stays signed in; the new password is the one that works.
    await page.reload();
    await page.getByRole("heading", { name: "Settings" }).waitFor();
    assert.equal((await api("GET", "workspaces/", undefined, tokens[email])).status, 200);
    assert.equal((await api("POST", "auth/login/", { email, password: PASSWORD })).status, 401);
    assert.equal((await api("POST", "auth/login/", { email, password: "Brand-new-pass-7" })).status, 200);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("creating, renaming and deleting a workspace; leaving one", async () => {
    const email = "life.cycle@vuzi.test";
    tokens[email] = await service.account(email, PASSWORD);
    const page = await as(email, "#/settings");
    const choose = page.getByRole("button", { name: "Active workspace", exact: true });
    await page.waitForFunction(() => document.querySelector("#settings-ws-name")?.value === "Personal Workspace");
    assert.equal(await page.getByRole("button", { name: "Delete workspace" }).count(), 0, "the personal workspace cannot be deleted");
    assert.equal(await page.getByRole("button", { name: "Invite user" }).isDisabled(), true, "nobody joins a personal workspace");

    await choose.click();
    await page.getByRole("option", { name: "+ Create workspace" }).click();
    const create = page.getByRole("dialog", { name: "Create workspace" });
    await create.waitFor();
    const createButton = create.getByRole("button", { name: "Create workspace" });
    assert.equal(await createButton.isDisabled(), true);
    await create.getByLabel("Workspace name").fill("  Night Ops ");
    await create.getByLabel("Workspace name").press("Enter");
    await create.waitFor({ state: "detached" });
    await page.waitForFunction(() => document.querySelector("#settings-ws-name")?.value === "Night Ops");
    assert.equal(await choose.innerText(), "Night Ops");

    await page.getByLabel("Workspace name").fill("Night Watch");
    await page.getByRole("button", { name: "Save changes" }).click();
    await page.getByRole("status").getByText("Workspace renamed to Night Watch").waitFor();
    const names = async () => (await api("GET", "workspaces/", undefined, tokens[email])).body.workspaces.map((w) => w.name).sort();
    assert.deepEqual(await names(), ["Night Watch", "Personal Workspace"]);
    assert.equal(await page.getByRole("button", { name: "Save changes" }).isDisabled(), true);

    await page.getByRole("button", { name: "Delete workspace" }).click();
    const del = page.getByRole("dialog", { name: "Delete workspace" });
    await del.getByText("Devices keep running; they simply stop being managed here. You return to Personal Workspace.").waitFor();
    await del.getByRole("button", { name: "Delete workspace" }).click();
    await page.waitForFunction(() => document.querySelector("#settings-ws-name")?.value === "Personal Workspace");
    await eventually(async () => assert.deepEqual(await names(), ["Personal Workspace"]));
    await choose.click();
    assert.deepEqual(await page.getByRole("option").allInnerTexts(), ["+ Create workspace", "Personal Workspace"]);
    await page.keyboard.press("Escape");
    await page.close();

    // An Admin of a second workspace leaves it through the dialog.
    const visit = (await api("POST", "workspaces/create/", { name: "Short Visit" }, tokens[OWNER])).body.code;
    await api("POST", "invite/", { email: ADMIN, workspace: visit, role: "admin" }, tokens[OWNER]);
    const admin = await as(ADMIN, "#/settings");
    await ready(admin, "Admin");
    await admin.getByRole("button", { name: "Active workspace", exact: true }).click();
    await admin.getByRole("option", { name: "Short Visit" }).click();
    await admin.waitForFunction(() => document.querySelector("#settings-ws-name")?.value === "Short Visit");
    await admin.getByRole("button", { name: "Leave workspace" }).click();
    const leave = admin.getByRole("dialog", { name: "Leave Short Visit?" });
    await leave.getByRole("button", { name: "Leave workspace" }).click();
    await admin.getByRole("status").getByText("Leave workspace").waitFor();
    await leave.waitFor({ state: "detached" });
    await admin.waitForFunction(() => document.querySelector("#settings-ws-name")?.value !== "Short Visit");
    const left = (await api("GET", "members/", { workspace: visit }, tokens[OWNER])).body.members.map((m) => m.email);
    assert.deepEqual(left, [OWNER]);
    assert.deepEqual(admin.errors, []);
    await admin.close();
  });

  test("the activity page opened at ?tab=notifications shows only notices", async () => {
    const page = await as(ADMIN, "#/activity?tab=notifications");
    await ready(page, "Admin");
    const rows = page.locator(".activity-row");
    await rows.first().waitFor();
    const notices = (await api("GET", "notifications/", undefined, tokens[ADMIN])).body.notifications;
    assert.ok(notices.length >= 1);
    assert.equal(await rows.count(), notices.length);
    assert.equal(await page.locator(".activity-row:not(.notice)").count(), 0);
    await page.getByText("You were added to Field Team").waitFor();
    assert.equal(await page.getByRole("button", { name: "About", exact: true }).innerText(), "Notifications");

    // "About: All" removes the query, replacing the history entry, and lists the records too.
    const length = await page.evaluate(() => history.length);
    await page.getByRole("button", { name: "About", exact: true }).click();
    await page.getByRole("option", { name: "About: All" }).click();
    await page.waitForFunction(() => location.hash === "#/activity");
    assert.equal(await page.evaluate(() => history.length), length);
    await page.getByText(`${VIEWER} added as Viewer`).waitFor();
    assert.ok((await page.locator(".activity-row:not(.notice)").count()) > 0);
    // A subject keeps only its kind; the address names it.
    await page.getByRole("button", { name: "About", exact: true }).click();
    await page.getByRole("option", { name: "People", exact: true }).click();
    await page.waitForFunction(() => location.hash === "#/activity?tab=member");
    assert.equal(await page.locator(".activity-row.notice").count(), 0);
    await page.getByRole("button", { name: "Review" }).click();
    await page.waitForFunction(() => location.hash === "#/activity?tab=notifications");
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // Near the end: it moves the service's clock a week forward.
  test("a record dated 7 days ago is hidden by Last 7 days and counted in Show all time", async () => {
    const record = (title) => api("POST", "activity/record/", { kind: "device", level: "warn", title, detail: "", tags: ["Depot"], workspace: team }, tokens[OWNER]);
    assert.equal((await record("Seven days back")).status, 200);
    await service.advance(7 * DAY_S);
    assert.equal((await record("Fresh record")).status, 200);
    const later = new Date(Date.now() + 7 * DAY_S * 1000);

    const page = await as(OWNER, "#/activity", { now: later });
    await page.getByText("Fresh record").waitFor();
    assert.equal(await page.getByText("Seven days back").count(), 0);
    const rangeSelect = page.getByRole("button", { name: "Range", exact: true });
    assert.equal(await rangeSelect.innerText(), "Last 7 days");
    const before = await page.locator(".activity-row").count();
    const link = page.getByRole("button", { name: /^Show all time \(\+\d+\)$/ });
    const n = Number(/\+(\d+)/.exec(await link.innerText())[1]);
    assert.ok(n >= 1);
    // Searching for it alone counts exactly one.
    await page.getByRole("searchbox").fill("seven DAYS");
    await page.getByRole("button", { name: "Show all time (+1)" }).waitFor();
    await page.getByText("No events match this filter.").waitFor();
    await page.getByRole("searchbox").fill("");
    await link.click();
    await page.getByText("Seven days back").waitFor();
    assert.equal(await page.locator(".activity-row").count(), before + n);
    assert.equal(await rangeSelect.innerText(), "All time");
    assert.equal(await page.evaluate(() => localStorage.getItem("norvale-link.ui.activity.range")), '"all"');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // Last of all: it stops the service.
  test("with the service out of reach the activity page says so and points to Settings", async () => {
    await service.stop();
    const page = await as(OWNER, "#/activity");
    const note = page.getByRole("alert").filter({ hasText: "The activity log could not be read, so this list may be out of date. NORVALE Cloud is unreachable." });
    await note.waitFor();
    await note.getByRole("link", { name: "Open Settings" }).click();
    await page.waitForFunction(() => location.hash === "#/settings");
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
