import type { FastifyInstance } from "fastify";
import type {
  AcceptInviteRequest, InviteAnswer, MarkReadAnswer, WorkspaceEntry, MembersAnswer, NotificationsAnswer, OkAnswer, RemoveMemberAnswer, RevokeAnswer, InviteRequest, LeaveRequest, RemoveMemberRequest, RevokeRequest, RoleRequest,
} from "../api.js";
import { caller, checkBy, member, type Deps } from "../context.js";
import { fail } from "../errors.js";
import { displayRole } from "../permissions.js";
import { list, normEmail, obj, oneOf, optional, parse, str } from "../validate.js";
import { addRecord, entry, joinOne } from "./workspaces.js";

const WS = str({ max: 100 });
const BY = optional(str({ max: 320 }));
const EMAIL = str({ max: 320 });
/** Ids are answered as text; a number is taken too. */
const notificationId = (v: unknown): number => {
  const s = typeof v === "number" ? String(v) : v;
  return typeof s === "string" && /^[0-9]{1,15}$/.test(s) ? Number(s) : fail("requestRejected");
};
const ASSIGNABLE = ["admin", "operator", "viewer"] as const;

export function memberRoutes(app: FastifyInstance, d: Deps): void {
  app.get("/api/v1/members/", async (req): Promise<MembersAnswer> => {
    const c = await caller(d, req);
    const q = parse(obj({ workspace: WS, by: BY }), req.query);
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace);
    return {
      members: (await d.store.members(ws.id)).map((m) => ({ email: m.email, role: displayRole(m.role), joined: d.clock.iso(m.joinedAt) })),
      invitations: (await d.store.invitations(ws.id)).map((i) => ({
        email: i.email, role: i.role, workspace: ws.code, invited_at: d.clock.iso(i.invitedAt),
      })),
    };
  });

  app.post("/api/v1/invite/", async (req): Promise<InviteAnswer> => {
    const c = await caller(d, req);
    const b: InviteRequest = parse(obj({ email: EMAIL, workspace: WS, role: oneOf(ASSIGNABLE), by: BY }), req.body);
    checkBy(c, b.by);
    const email = normEmail(b.email);
    const { ws } = await member(d, c, b.workspace, "users", "perms");
    if (ws.personal) fail("personalNoUsers");
    const now = d.clock.now();
    const who = await d.store.accountByEmail(email);
    const role = displayRole(b.role);
    if (who) {
      // An existing account joins at once and hears about it by notification and e-mail.
      if (await d.store.role(ws.id, who.id)) fail("alreadyExists");
      await d.store.addMember(ws.id, who.id, b.role, now);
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
    const sent = d.outbox.send({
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
  app.post("/api/v1/invite/accept/", async (req): Promise<WorkspaceEntry> => {
    const c = await caller(d, req);
    const b: AcceptInviteRequest = parse(obj({ workspace: WS, by: BY }), req.body);
    checkBy(c, b.by);
    const ws = await d.store.workspace(b.workspace);
    if (!ws) fail("notAMember");
    if (!(await d.store.role(ws.id, c.account.id))) {
      const inv = await d.store.invitation(ws.id, c.account.email);
      if (!inv) fail("notAMember");
      await joinOne(d, c.account, ws, inv);
    }
    return entry(d, ws, d.clock.now());
  });

  app.post("/api/v1/invite/revoke/", async (req): Promise<RevokeAnswer> => {
    const c = await caller(d, req);
    const b: RevokeRequest = parse(obj({ email: EMAIL, workspace: WS, by: BY }), req.body);
    checkBy(c, b.by);
    const email = normEmail(b.email);
    const { ws } = await member(d, c, b.workspace, "users", "perms");
    const revoked = await d.store.deleteInvitation(ws.id, email);
    if (revoked) await addRecord(d, ws, c.account.email, "member", "info", `Invitation to ${email} withdrawn`);
    return { ok: true, revoked };
  });

  app.post("/api/v1/members/role/", async (req): Promise<OkAnswer> => {
    const c = await caller(d, req);
    const b: RoleRequest = parse(obj({ email: EMAIL, workspace: WS, role: oneOf(["owner", ...ASSIGNABLE] as const), by: BY }), req.body);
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
      await d.store.transferOwnership(ws.id, c.account.id, target.id);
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
      await d.store.setRole(ws.id, target.id, b.role);
      await d.store.notify({
        accountId: target.id, kind: "member", workspaceCode: ws.code, at: now,
        title: `Your role in ${ws.name} changed`, body: `${c.account.email} made you ${displayRole(b.role)}.`,
      });
      await addRecord(d, ws, c.account.email, "member", "info", `${email} is now ${displayRole(b.role)}`, `Was ${displayRole(targetRole)}`);
    }
    return { ok: true };
  });

  app.post("/api/v1/members/remove/", async (req): Promise<RemoveMemberAnswer> => {
    const c = await caller(d, req);
    const b: RemoveMemberRequest = parse(obj({ email: EMAIL, workspace: WS, by: BY }), req.body);
    checkBy(c, b.by);
    const email = normEmail(b.email);
    const { ws } = await member(d, c, b.workspace, "users", "perms");
    const target = await d.store.accountByEmail(email);
    const targetRole = target && (await d.store.role(ws.id, target.id));
    if (!target || !targetRole) fail("notAMember");
    if (targetRole === "owner") fail("forbidden");
    if (target.id === c.account.id) fail("forbidden");
    const removed = await d.store.removeMember(ws.id, target.id);
    if (removed) {
      await d.store.notify({
        accountId: target.id, kind: "member", workspaceCode: ws.code, at: d.clock.now(),
        title: `You were removed from ${ws.name}`, body: `${c.account.email} removed you from the workspace.`,
      });
      await addRecord(d, ws, c.account.email, "member", "warn", `${email} removed from the workspace`);
    }
    return { ok: true, removed };
  });

  app.post("/api/v1/members/leave/", async (req): Promise<OkAnswer> => {
    const c = await caller(d, req);
    const b: LeaveRequest = parse(obj({ workspace: WS, by: BY }), req.body);
    checkBy(c, b.by);
    const ws = await d.store.workspace(b.workspace);
    const role = ws && (await d.store.role(ws.id, c.account.id));
    if (!ws || !role) fail("notAMember");
    if (role === "owner") fail("ownerCannotLeave");
    await d.store.removeMember(ws.id, c.account.id);
    await addRecord(d, ws, c.account.email, "member", "info", `${c.account.email} left the workspace`);
    return { ok: true };
  });

  app.get("/api/v1/notifications/", async (req): Promise<NotificationsAnswer> => {
    const c = await caller(d, req);
    const q = parse(obj({ email: optional(EMAIL) }), req.query);
    checkBy(c, q.email);
    const rows = await d.store.notifications(c.account.id, 200);
    return {
      notifications: rows.map((n) => ({
        id: String(n.id), title: n.title, body: n.body, at: d.clock.iso(n.at), read: n.read, kind: n.kind, workspace: n.workspaceCode,
      })),
      unread: rows.filter((n) => !n.read).length,
    };
  });

  app.post("/api/v1/notifications/read/", async (req): Promise<MarkReadAnswer> => {
    const c = await caller(d, req);
    const b = parse(obj({ email: optional(EMAIL), ids: optional(list(notificationId, 1000)) }), req.body);
    checkBy(c, b.email);
    return { ok: true, marked: await d.store.markRead(c.account.id, b.ids) };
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
