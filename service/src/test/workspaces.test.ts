import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { start, type Running } from "./harness.js";

describe("workspaces, members and permissions", () => {
  let s: Running;
  let owner: string; // owner@ — owns "Field Team"
  let ws: string;
  before(async () => {
    s = await start();
    owner = await s.signUp("owner@example.org");
    const r = await s.post("workspaces/create/", owner, { name: "Field Team", by: "owner@example.org" });
    assert.equal(r.status, 200);
    ws = r.body.code;
  });
  after(async () => {
    await s.stop();
  });

  /** Signs up `email` and adds it to the team workspace with `role`. */
  async function joined(email: string, role: string): Promise<string> {
    const token = await s.signUp(email);
    const r = await s.post("invite/", owner, { email, workspace: ws, role, by: "owner@example.org" });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(r.body.joined_now, true);
    return token;
  }

  test("life cycle: create, rename, the personal workspace, owner rules, delete", async () => {
    const t = await s.signUp("life@example.org");
    const personal = await s.personalCode(t);
    let r = await s.post("workspaces/create/", t, { name: "  North Field  ", by: "life@example.org" });
    assert.equal(r.status, 200);
    assert.equal(r.body.name, "North Field");
    assert.match(r.body.code, /^north-field-[0-9]{6}$/);
    assert.deepEqual([r.body.manager_email, r.body.personal], ["life@example.org", false]);
    const code = r.body.code;

    r = await s.get("workspaces/", t);
    assert.deepEqual(r.body.workspaces.map((w: { code: string }) => w.code).sort(), [code, personal].sort());

    r = await s.post("workspaces/rename/", t, { workspace: code, name: "South Field" });
    assert.equal(r.status, 200);
    r = await s.post("workspaces/rename/", t, { workspace: code, name: "   " });
    assert.equal(r.status, 400);
    r = await s.post("workspaces/rename/", t, { workspace: personal, name: "My Drones" });
    assert.equal(r.status, 200, "the personal workspace can be renamed");

    r = await s.post("workspaces/delete/", t, { workspace: personal, by: "life@example.org" });
    assert.deepEqual([r.status, r.body.error], [409, "personalWorkspace"]);
    r = await s.post("members/leave/", t, { workspace: code, by: "life@example.org" });
    assert.deepEqual([r.status, r.body.error], [409, "ownerCannotLeave"]);

    r = await s.post("workspaces/delete/", t, { workspace: code, by: "life@example.org" });
    assert.equal(r.status, 200);
    r = await s.get("workspaces/", t);
    assert.deepEqual(r.body.workspaces.map((w: { name: string }) => w.name), ["My Drones"]);
    r = await s.get("policy/", t, { workspace: code });
    assert.equal(r.status, 403, "a deleted workspace is gone");
  });

  test("an outsider gets nothing from a workspace", async () => {
    const t = await s.signUp("outsider@example.org");
    const calls: [string, string, Record<string, unknown>][] = [
      ["GET", "members/", { workspace: ws }],
      ["GET", "policy/", { workspace: ws }],
      ["GET", "configs/", { workspace: ws }],
      ["GET", "drones/public/", { workspace: ws }],
      ["POST", "activity/record/", { workspace: ws, kind: "system", level: "ok", title: "hi" }],
      ["POST", "workspaces/rename/", { workspace: ws, name: "Mine" }],
      ["POST", "invite/", { workspace: ws, email: "x@example.org", role: "admin" }],
      ["GET", "members/", { workspace: "no-such-workspace-000000" }],
    ];
    for (const [method, path, args] of calls) {
      const r = method === "GET" ? await s.get(path, t, args as Record<string, string>) : await s.post(path, t, args);
      assert.deepEqual([r.status, r.body.error], [403, "forbidden"], `${method} ${path}`);
    }
  });

  test("a `by` or `email` naming another account is refused", async () => {
    const t = await s.signUp("honest@example.org");
    const mine = await s.personalCode(t);
    const other = "owner@example.org";
    const calls: [string, string, Record<string, unknown>][] = [
      ["GET", "workspaces/", { by: other }],
      ["GET", "policy/", { workspace: mine, by: other }],
      ["GET", "activity/", { workspace: mine, limit: "10", by: other }],
      ["GET", "notifications/", { email: other }],
      ["POST", "notifications/read/", { email: other }],
      ["POST", "workspaces/create/", { name: "Spoof", by: other }],
      ["POST", "activity/record/", { workspace: mine, kind: "system", level: "ok", title: "spoof", by: other }],
      ["POST", "drones/public/", { workspace: mine, address: "drone.example.org", key: null, by: other }],
    ];
    for (const [method, path, args] of calls) {
      const r = method === "GET" ? await s.get(path, t, args as Record<string, string>) : await s.post(path, t, args);
      assert.deepEqual([r.status, r.body.error], [403, "forbidden"], `${method} ${path}`);
    }
    // The same requests naming the caller (any case) go through.
    const r = await s.post("activity/record/", t, { workspace: mine, kind: "system", level: "ok", title: "mine", by: "Honest@Example.org" });
    assert.equal(r.status, 200);
    const a = await s.get("activity/", t, { workspace: mine, limit: "10", by: "honest@example.org" });
    assert.equal(a.body.activity[0].by, "honest@example.org", "recorded under the token's account");
  });

  test("invitations and their notifications between two accounts", async () => {
    const bob = await s.signUp("bob@example.org");
    let r = await s.post("invite/", owner, { email: "Bob@Example.org", workspace: ws, role: "operator", by: "owner@example.org" });
    assert.deepEqual([r.status, r.body.joined_now, r.body.emailed, r.body.email_error], [200, true, true, null]);
    r = await s.post("invite/", owner, { email: "bob@example.org", workspace: ws, role: "viewer" });
    assert.deepEqual([r.status, r.body.error], [409, "alreadyExists"]);

    r = await s.get("workspaces/", bob);
    assert.ok(r.body.workspaces.some((w: { code: string }) => w.code === ws), "bob is in the workspace at once");
    r = await s.get("notifications/", bob, { email: "bob@example.org" });
    assert.equal(r.body.unread, 1);
    const n = r.body.notifications[0];
    assert.deepEqual([n.kind, n.workspace, n.read], ["invitation", ws, false]);
    assert.match(n.title, /Field Team/);
    r = await s.post("notifications/read/", bob, { email: "bob@example.org", ids: [n.id] });
    assert.equal(r.body.marked, 1);
    r = await s.get("notifications/", bob, { email: "bob@example.org" });
    assert.deepEqual([r.body.unread, r.body.notifications[0].read], [0, true]);
    assert.equal((await s.get("notifications/", owner)).body.notifications.length, 0, "notifications are per account");

    // Someone without an account stays pending until they sign up.
    r = await s.post("invite/", owner, { email: "carol@example.org", workspace: ws, role: "admin", by: "owner@example.org" });
    assert.deepEqual([r.status, r.body.joined_now], [200, false]);
    r = await s.get("members/", owner, { workspace: ws });
    assert.deepEqual(r.body.invitations.map((i: { email: string; role: string; workspace: string }) => [i.email, i.role, i.workspace]),
      [["carol@example.org", "admin", ws]]);
    assert.deepEqual(r.body.members.map((m: { email: string; role: string }) => [m.email, m.role]),
      [["owner@example.org", "Owner"], ["bob@example.org", "Operator"]]);
    r = await s.post("members/role/", owner, { email: "carol@example.org", workspace: ws, role: "viewer", by: "owner@example.org" });
    assert.deepEqual([r.status, r.body.error], [409, "mustAcceptFirst"]);
    r = await s.post("members/role/", owner, { email: "nobody@example.org", workspace: ws, role: "viewer" });
    assert.deepEqual([r.status, r.body.error], [404, "notAMember"]);

    const carol = await s.signUp("carol@example.org");
    r = await s.get("policy/", carol, { workspace: ws });
    assert.equal(r.body.my_role, "Admin");
    r = await s.get("notifications/", carol);
    assert.equal(r.body.notifications[0].kind, "invitation");
    r = await s.get("notifications/", owner);
    assert.match(r.body.notifications[0].title, /carol@example.org joined/);
    r = await s.post("notifications/read/", owner, {});
    assert.equal(r.body.marked, 1);

    // Revoking a pending invitation.
    await s.post("invite/", owner, { email: "dave@example.org", workspace: ws, role: "viewer" });
    r = await s.post("invite/revoke/", owner, { email: "dave@example.org", workspace: ws, by: "owner@example.org" });
    assert.deepEqual([r.status, r.body.revoked], [200, true]);
    r = await s.post("invite/revoke/", owner, { email: "dave@example.org", workspace: ws });
    assert.equal(r.body.revoked, false);
    r = await s.get("members/", owner, { workspace: ws });
    assert.equal(r.body.invitations.length, 0);

    // Nobody joins a personal workspace.
    r = await s.post("invite/", owner, { email: "bob@example.org", workspace: await s.personalCode(owner), role: "viewer" });
    assert.deepEqual([r.status, r.body.error], [409, "personalNoUsers"]);
  });

  test("an invitation's e-mail carries a link to the inviter's page, or to the service's own page, and the link's workspace is joined by its account only", async () => {
    const fromPage = await s.call("POST", "invite/", {
      token: owner, headers: { Origin: "http://127.0.0.1:8765" }, body: { email: "Erin@Example.org", workspace: ws, role: "viewer", by: "owner@example.org" },
    });
    assert.equal(fromPage.status, 200);
    const mail = (await s.outbox("erin@example.org")).filter((m) => m.kind === "invitation").at(-1)!;
    assert.equal(mail.link, `http://127.0.0.1:8765/#/invite?workspace=${encodeURIComponent(ws)}&email=erin%40example.org`);
    assert.ok(mail.body.includes(mail.link!), "the body names the link");

    // From the desktop window (not a web page) or without an origin: the service's own page.
    for (const headers of [{ Origin: "vuzi://app" }, {}] as Record<string, string>[]) {
      await s.post("invite/revoke/", owner, { email: "gail@example.org", workspace: ws });
      const r = await s.call("POST", "invite/", { token: owner, headers, body: { email: "gail@example.org", workspace: ws, role: "viewer" } });
      assert.equal(r.status, 200);
      const link = (await s.outbox("gail@example.org")).at(-1)!.link!;
      assert.equal(link, `${s.base}/invite#/invite?workspace=${encodeURIComponent(ws)}&email=gail%40example.org`);
      const page = await fetch(link.split("#")[0]!);
      assert.equal(page.status, 200);
      assert.match(page.headers.get("content-type") ?? "", /text\/html/);
      assert.match(await page.text(), /You are invited to a NORVALE Vuzi workspace/);
    }

    // Accepting: the invited account, once it exists, is in the workspace; accepting again is harmless.
    const erin = await s.signUp("erin@example.org");
    for (let i = 0; i < 2; i++) {
      const r = await s.post("invite/accept/", erin, { workspace: ws, by: "erin@example.org" });
      assert.deepEqual([r.status, r.body.code, r.body.name], [200, ws, "Field Team"]);
    }
    assert.equal((await s.get("policy/", erin, { workspace: ws })).body.my_role, "Viewer");
    // Another account holding the link joins nothing.
    const frank = await s.signUp("frank@example.org");
    let r = await s.post("invite/accept/", frank, { workspace: ws, by: "frank@example.org" });
    assert.deepEqual([r.status, r.body.error], [404, "notAMember"]);
    r = await s.post("invite/accept/", frank, { workspace: "no-such-workspace", by: "frank@example.org" });
    assert.deepEqual([r.status, r.body.error], [404, "notAMember"]);
    r = await s.post("invite/accept/", undefined, { workspace: ws });
    assert.equal(r.status, 401);
    assert.ok(!(await s.get("workspaces/", frank)).body.workspaces.some((w: { code: string }) => w.code === ws));
  });

  test("role permissions are enforced, with the workspace's overrides", async () => {
    const admin = await joined("adam@example.org", "admin");
    const operator = await joined("olga@example.org", "operator");
    const viewer = await joined("vera@example.org", "viewer");
    const invite = (t: string, email: string) => s.post("invite/", t, { email, workspace: ws, role: "viewer" });

    // Who may do what by default.
    const table: [string, string, number][] = [
      [admin, "invite", 200], [operator, "invite", 403], [viewer, "invite", 403],
      [admin, "activity", 200], [operator, "activity", 200], [viewer, "activity", 403],
      [admin, "drones", 200], [operator, "drones", 200], [viewer, "drones", 200],
      [admin, "rename", 403], [operator, "rename", 403], [owner, "rename", 200],
      [admin, "policy", 200], [operator, "policy", 403], [viewer, "policy", 403],
    ];
    let n = 0;
    for (const [t, what, status] of table) {
      let r;
      if (what === "invite") r = await invite(t, `guest${n++}@example.org`);
      else if (what === "activity") r = await s.get("activity/", t, { workspace: ws, limit: "300" });
      else if (what === "drones") r = await s.get("drones/public/", t, { workspace: ws });
      else if (what === "rename") r = await s.post("workspaces/rename/", t, { workspace: ws, name: "Field Team" });
      else r = await s.post("policy/save/", t, { workspace: ws, overrides: {} });
      assert.equal(r.status, status, `${what} ${status}`);
      if (status === 403) assert.equal(r.body.error, "forbidden");
    }

    // An override grants Viewer the activity, and another takes invitations from Admin.
    let r = await s.post("policy/save/", owner, { workspace: ws, overrides: { "activity:viewer": true, "users:admin": false, "perms:admin": false }, by: "owner@example.org" });
    assert.equal(r.status, 200);
    assert.equal((await s.get("activity/", viewer, { workspace: ws, limit: "300" })).status, 200);
    assert.equal((await invite(admin, "late@example.org")).status, 403);
    r = await s.get("policy/", viewer, { workspace: ws, by: "vera@example.org" });
    assert.deepEqual(r.body.overrides, { "activity:viewer": true, "perms:admin": false, "users:admin": false });
    assert.deepEqual([r.body.my_role, r.body.owner, r.body.workspace], ["Viewer", "owner@example.org", ws]);
    // Granting Operator user management makes invitations possible for them.
    await s.post("policy/save/", owner, { workspace: ws, overrides: { "users:operator": true } });
    assert.equal((await invite(operator, "via-operator@example.org")).status, 200);
    assert.equal((await s.get("activity/", viewer, { workspace: ws })).status, 403, "saving replaces the overrides");

    // Overrides outside the table are refused; the owner's own power cannot be given away.
    for (const bad of [{ "workspace:admin": true }, { "activity:owner": false }, { "activity:viewer": "yes" }, { nonsense: true }]) {
      r = await s.post("policy/save/", owner, { workspace: ws, overrides: bad });
      assert.equal(r.status, 400, JSON.stringify(bad));
    }
    await s.post("policy/save/", owner, { workspace: ws, overrides: {} });
  });

  test("roles and ownership", async () => {
    const admin = await joined("ada@example.org", "admin");
    await joined("otto@example.org", "operator");
    let r = await s.post("members/role/", admin, { email: "otto@example.org", workspace: ws, role: "viewer", by: "ada@example.org" });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    r = await s.get("members/", admin, { workspace: ws });
    assert.equal(r.body.members.find((m: { email: string }) => m.email === "otto@example.org").role, "Viewer");

    const cases: [string, Record<string, string>, number, string][] = [
      [admin, { email: "owner@example.org", role: "viewer" }, 403, "forbidden"],
      [admin, { email: "ada@example.org", role: "operator" }, 403, "forbidden"],
      [admin, { email: "otto@example.org", role: "owner" }, 403, "onlyOwnerCanTransfer"],
      [owner, { email: "owner@example.org", role: "admin" }, 409, "transferOwnershipInstead"],
      [owner, { email: "otto@example.org", role: "boss" }, 400, "requestRejected"],
    ];
    for (const [t, body, status, error] of cases) {
      r = await s.post("members/role/", t, { ...body, workspace: ws });
      assert.deepEqual([r.status, r.body.error], [status, error], JSON.stringify(body));
    }

    // A separate workspace is handed over; the old owner can then leave it.
    const code = (await s.post("workspaces/create/", owner, { name: "Handover" })).body.code;
    await s.post("invite/", owner, { email: "ada@example.org", workspace: code, role: "operator" });
    r = await s.post("members/role/", owner, { email: "ada@example.org", workspace: code, role: "owner", by: "owner@example.org" });
    assert.equal(r.status, 200);
    r = await s.get("policy/", admin, { workspace: code });
    assert.deepEqual([r.body.my_role, r.body.owner], ["Owner", "ada@example.org"]);
    r = await s.get("workspaces/", owner);
    assert.equal(r.body.workspaces.find((w: { code: string }) => w.code === code).manager_email, "ada@example.org");
    r = await s.post("workspaces/delete/", owner, { workspace: code });
    assert.equal(r.status, 403, "the former owner is an admin now");
    r = await s.post("members/leave/", owner, { workspace: code, by: "owner@example.org" });
    assert.equal(r.status, 200);
    r = await s.post("members/leave/", owner, { workspace: code });
    assert.deepEqual([r.status, r.body.error], [404, "notAMember"]);

    // Removing a member.
    r = await s.post("members/remove/", admin, { email: "otto@example.org", workspace: ws });
    assert.deepEqual([r.status, r.body.removed], [200, true]);
    r = await s.post("members/remove/", admin, { email: "owner@example.org", workspace: ws });
    assert.equal(r.status, 403);
  });

  test("removing members: the owner or user management only, never the owner", async () => {
    const team = (await s.post("workspaces/create/", owner, { name: "Removals" })).body.code;
    const add = async (email: string, role: string): Promise<string> => {
      const token = await s.signUp(email);
      const r = await s.post("invite/", owner, { email, workspace: team, role });
      assert.equal(r.status, 200, JSON.stringify(r.body));
      return token;
    };
    const admin = await add("rm-admin@example.org", "admin");
    const admin2 = await add("rm-admin2@example.org", "admin");
    const operator = await add("rm-operator@example.org", "operator");
    const viewer = await add("rm-viewer@example.org", "viewer");
    const outsider = await s.signUp("rm-outsider@example.org");
    await s.post("invite/", owner, { email: "rm-pending@example.org", workspace: team, role: "viewer" });
    const remove = (token: string, email: string, by?: string) => s.post("members/remove/", token, { email, workspace: team, by });

    const refused: [string, string, string, number, string][] = [
      ["operator", operator, "rm-viewer@example.org", 403, "forbidden"],
      ["viewer", viewer, "rm-operator@example.org", 403, "forbidden"],
      ["outsider", outsider, "rm-viewer@example.org", 403, "forbidden"],
      ["admin removing the owner", admin, "owner@example.org", 403, "forbidden"],
      ["owner removing themself", owner, "owner@example.org", 403, "forbidden"],
      ["admin removing themself", admin, "rm-admin@example.org", 403, "forbidden"],
      ["someone outside the workspace", admin, "rm-outsider@example.org", 404, "notAMember"],
      ["a pending invitation", admin, "rm-pending@example.org", 404, "notAMember"],
      ["an e-mail without an account", admin, "nobody@example.org", 404, "notAMember"],
    ];
    for (const [what, token, email, status, error] of refused) {
      const r = await remove(token, email);
      assert.deepEqual([r.status, r.body.error], [status, error], what);
    }
    let r = await remove(admin, "rm-viewer@example.org", "owner@example.org");
    assert.deepEqual([r.status, r.body.error], [403, "forbidden"], "by names another account");
    r = await s.get("members/", owner, { workspace: team });
    assert.equal(r.body.members.length, 5, "nobody was removed by a refused request");

    // An admin removes another admin; the owner removes anyone but themself.
    r = await remove(admin, "rm-admin2@example.org", "rm-admin@example.org");
    assert.deepEqual([r.status, r.body.removed], [200, true]);
    assert.equal((await s.get("members/", admin2, { workspace: team })).status, 403, "a removed member loses access");
    const notice = (await s.get("notifications/", admin2)).body.notifications[0];
    assert.equal(notice.title, "You were removed from Removals");
    r = await s.get("activity/", owner, { workspace: team, limit: "300" });
    assert.equal(r.body.activity[0].title, "rm-admin2@example.org removed from the workspace");
    assert.equal((await remove(admin, "rm-admin2@example.org")).body.error, "notAMember", "removing twice");

    // User management given to Operator lets them remove; taking it from Admin stops them.
    await s.post("policy/save/", owner, { workspace: team, overrides: { "users:operator": true, "users:admin": false, "perms:admin": false } });
    assert.equal((await remove(admin, "rm-viewer@example.org")).status, 403);
    r = await remove(operator, "rm-viewer@example.org");
    assert.deepEqual([r.status, r.body.removed], [200, true]);
    r = await remove(owner, "rm-admin@example.org");
    assert.deepEqual([r.status, r.body.removed], [200, true]);
    r = await s.get("members/", owner, { workspace: team });
    assert.deepEqual(r.body.members.map((m: { email: string }) => m.email).sort(), ["owner@example.org", "rm-operator@example.org"]);
  });
});
