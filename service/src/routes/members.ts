import type { FastifyInstance } from "fastify";
import { checkBy, member, type Deps } from "../context.js";
import { fail, refuse } from "../errors.js";
import { displayRole } from "../permissions.js";
import { route } from "../route.js";
import { list, normEmail, obj, oneOf, optional, str, type Check } from "../validate.js";
import { addRecord, entry, joinOne } from "./workspaces.js";

const WS = str({ max: 100 });
const BY = optional(str({ max: 320 }));
const EMAIL = str({ max: 320 });
/** Ids are answered as text; a number is taken too. */
const notificationId: Check<string> = (v, path) => {
  const s = typeof v === "number" ? String(v) : v;
  return typeof s === "string" && /^[0-9]{1,15}$/.test(s) ? s : refuse("requestRejected", path);
};
const ASSIGNABLE = ["admin", "operator", "viewer"] as const;

export function memberRoutes(app: FastifyInstance, d: Deps): void {
  route(app, d, "GET members/", { auth: "token", query: obj({ workspace: WS, by: BY }) }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace);
    return {
      members: (await d.store.members(ws.id)).map((m) => ({ email: m.email, role: displayRole(m.role), joined: d.clock.iso(m.joinedAt) })),
      invitations: (await d.store.invitations(ws.id)).map((i) => ({
        email: i.email, role: i.role, workspace: ws.code, invited_at: d.clock.iso(i.invitedAt),
      })),
    };
  });

  route(app, d, "POST invite/", { auth: "token", body: obj({ email: EMAIL, workspace: WS, role: oneOf(ASSIGNABLE), by: BY }) }, async ({ who: c, body: b, req }) => {
    checkBy(c, b.by);
    const email = normEmail(b.email);
    const { ws } = await member(d, c, b.workspace, "users", "perms");
    if (ws.personal) fail("personalNoUsers");
    const now = d.clock.now();
    const who = await d.store.accountByEmail(email);
    const role = displayRole(b.role);
    if (who) {
      // An existing account joins at once and hears about it by notification and e-mail.
      if (!(await d.store.addMember(ws.id, who.id, b.role, now))) fail("alreadyExists");
      await d.store.deleteInvitation(ws.id, email);
      await d.store.notify({
        accountId: who.id, kind: "invitation", workspaceCode: ws.code, at: now,
        title: `You were added to ${ws.name}`, body: `${c.account.email} added you as ${role}.`,
      });
      await addRecord(d, ws, c.account.email, "member", "ok", `${email} added as ${role}`);
    } else {
      if (await d.store.invitation(ws.id, email)) fail("alreadyExists");
      await d.store.putInvitation({ workspaceId: ws.id, email, role: b.role, invitedBy: c.account.id, invitedAt: now });
      await addRecord(d, ws, c.account.email, "member", "info", `${email} invited as ${role}`, "Pending until they create their account");
    }
    const link = inviteLink(d, req.headers.origin, ws.code, email);
    const sent = await d.outbox.send({
      to: email, kind: "invitation", link, at: d.clock.iso(now),
      subject: who ? `You were added to ${ws.name} in NORVALE Vuzi` : `You are invited to ${ws.name} in NORVALE Vuzi`,
      body: who
        ? `${c.account.email} added you to the workspace ${ws.name} as ${role}. Open ${link} and sign in to NORVALE Vuzi to work in it.`
        : `${c.account.email} invited you to the workspace ${ws.name} as ${role}. Open ${link} and create your NORVALE Vuzi account with this e-mail address to join.`,
    });
    return { ok: true, joined_now: who !== undefined, emailed: sent.emailed, email_error: sent.error };
  });

  // The invitation link's last step: the signed-in account joins the workspace its invitation
  // names (or is in it already), and the page opens that workspace.
  route(app, d, "POST invite/accept/", { auth: "token", body: obj({ workspace: WS, by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const ws = await d.store.workspace(b.workspace);
    if (!ws) fail("notAMember");
    if (!(await d.store.role(ws.id, c.account.id))) {
      const inv = await d.store.invitation(ws.id, c.account.email);
      if (inv) await joinOne(d, c.account, ws, inv);
      // Another acceptance (a second click, a sign-in) may have used the invitation since the
      // role was read: what counts is whether the account is a member now.
      if (!(await d.store.role(ws.id, c.account.id))) fail("notAMember");
    }
    return entry(d, ws, d.clock.now());
  });

  route(app, d, "POST invite/revoke/", { auth: "token", body: obj({ email: EMAIL, workspace: WS, by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const email = normEmail(b.email);
    const { ws } = await member(d, c, b.workspace, "users", "perms");
    const revoked = await d.store.deleteInvitation(ws.id, email);
    if (revoked) await addRecord(d, ws, c.account.email, "member", "info", `Invitation to ${email} withdrawn`);
    return { ok: true, revoked };
  });

  route(app, d, "POST members/role/", {
    auth: "token",
    body: obj({ email: EMAIL, workspace: WS, role: oneOf(["owner", ...ASSIGNABLE] as const), by: BY }),
  }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const email = normEmail(b.email);
    const { ws, role: myRole } = await member(d, c, b.workspace);
    if (b.role !== "owner") await member(d, c, b.workspace, "users", "perms");
    const target = await d.store.accountByEmail(email);
    const targetRole = target && (await d.store.role(ws.id, target.id));
    if (!target || !targetRole) fail((await d.store.invitation(ws.id, email)) ? "mustAcceptFirst" : "notAMember");
    const now = d.clock.now();
    if (b.role === "owner") {
      if (myRole !== "owner") fail("onlyOwnerCanTransfer");
      if (target.id === c.account.id) return { ok: true };
      if (!(await d.store.transferOwnership(ws.id, c.account.id, target.id))) fail("onlyOwnerCanTransfer");
      await d.store.notify({
        accountId: target.id, kind: "member", workspaceCode: ws.code, at: now,
        title: `You now own ${ws.name}`, body: `${c.account.email} handed the workspace over to you.`,
      });
      await addRecord(d, ws, c.account.email, "member", "warn", `${email} is now the owner`, `${c.account.email} is an admin from now on`);
      return { ok: true };
    }
    if (targetRole === "owner") fail(myRole === "owner" ? "transferOwnershipInstead" : "forbidden");
    // Nobody raises or lowers their own role; the owner does it, or an admin for another.
    if (target.id === c.account.id) fail("forbidden");
    if (targetRole !== b.role) {
      const was = await d.store.setRole(ws.id, target.id, b.role, { accountId: c.account.id, role: myRole });
      if (was === undefined) fail("forbidden");
      await d.store.notify({
        accountId: target.id, kind: "member", workspaceCode: ws.code, at: now,
        title: `Your role in ${ws.name} changed`, body: `${c.account.email} made you ${displayRole(b.role)}.`,
      });
      await addRecord(d, ws, c.account.email, "member", "info", `${email} is now ${displayRole(b.role)}`, `Was ${displayRole(was)}`);
    }
    return { ok: true };
  });

  route(app, d, "POST members/remove/", { auth: "token", body: obj({ email: EMAIL, workspace: WS, by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const email = normEmail(b.email);
    const { ws, role: myRole } = await member(d, c, b.workspace, "users", "perms");
    const target = await d.store.accountByEmail(email);
    const targetRole = target && (await d.store.role(ws.id, target.id));
    if (!target || !targetRole) fail("notAMember");
    if (targetRole === "owner") fail("forbidden");
    if (target.id === c.account.id) fail("forbidden");
    const removed = await d.store.removeMember(ws.id, target.id, { accountId: c.account.id, role: myRole });
    if (removed) {
      await d.store.notify({
        accountId: target.id, kind: "member", workspaceCode: ws.code, at: d.clock.now(),
        title: `You were removed from ${ws.name}`, body: `${c.account.email} removed you from the workspace.`,
      });
      await addRecord(d, ws, c.account.email, "member", "warn", `${email} removed from the workspace`);
    }
    return { ok: true, removed };
  });

  route(app, d, "POST members/leave/", { auth: "token", body: obj({ workspace: WS, by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const ws = await d.store.workspace(b.workspace);
    const role = ws && (await d.store.role(ws.id, c.account.id));
    if (!ws || !role) fail("notAMember");
    if (role === "owner") fail("ownerCannotLeave");
    if (!(await d.store.removeMember(ws.id, c.account.id))) fail((await d.store.role(ws.id, c.account.id)) ? "ownerCannotLeave" : "notAMember");
    await addRecord(d, ws, c.account.email, "member", "info", `${c.account.email} left the workspace`);
    return { ok: true };
  });

  route(app, d, "GET notifications/", { auth: "token", query: obj({ email: optional(EMAIL) }) }, async ({ who: c, query: q }) => {
    checkBy(c, q.email);
    const rows = await d.store.notifications(c.account.id, 200);
    return {
      notifications: rows.map((n) => ({
        id: String(n.id), title: n.title, body: n.body, at: d.clock.iso(n.at), read: n.read, kind: n.kind, workspace: n.workspaceCode,
      })),
      unread: rows.filter((n) => !n.read).length,
    };
  });

  route(app, d, "POST notifications/read/", {
    auth: "token",
    body: obj({ email: optional(EMAIL), ids: optional(list(notificationId, 1000)) }),
  }, async ({ who: c, body: b }) => {
    checkBy(c, b.email);
    return { ok: true, marked: await d.store.markRead(c.account.id, b.ids?.map(Number)) };
  });
}

/**
 * Where an invitation's link leads: the page the inviter works in, when it is a web page the
 * service answers (its origin passed the allow list), else the service's own invitation page,
 * which says how to accept in the application. The link carries the workspace and the
 * address invited; joining still needs that account signed in.
 */
export function inviteLink(d: Deps, origin: string | undefined, workspace: string, email: string): string {
  const route = `#/invite?workspace=${encodeURIComponent(workspace)}&email=${encodeURIComponent(email)}`;
  if (origin && /^https?:\/\//.test(origin) && origin !== d.publicUrl()) return `${origin}/${route}`;
  return `${d.publicUrl()}/invite${route}`;
}
