import { randomInt } from "node:crypto";
import type { FastifyInstance } from "fastify";
import type { WorkspaceEntry } from "../api.js";
import { checkBy, member, type Deps } from "../context.js";
import { fail } from "../errors.js";
import { displayRole, OVERRIDABLE } from "../permissions.js";
import { route } from "../route.js";
import type { AccountRow, InvitationRow, MembershipRow, WorkspaceRow } from "../store/store.js";
import { bool, obj, optional, record, str } from "../validate.js";

const NAME = str({ min: 1, max: 80, trim: true });
const BY = optional(str({ max: 320 }));
const WS = str({ max: 100 });

/** A readable, unguessable-enough id: the name's letters and six random digits ("north-field-482913"). */
export async function newWorkspaceCode(d: Deps, name: string): Promise<string> {
  const slug = name.toLowerCase().normalize("NFKD").replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 32)
    .replace(/-+$/, "") || "workspace";
  for (;;) {
    const code = `${slug}-${String(randomInt(0, 1_000_000)).padStart(6, "0")}`;
    if (!(await d.store.codeTaken(code))) return code;
  }
}

export function entry(d: Deps, w: WorkspaceRow, added: number): WorkspaceEntry {
  return { code: w.code, name: w.name, manager_email: w.ownerEmail, added: d.clock.iso(added), personal: w.personal };
}

/** Adds a line to the workspace's activity under the service's or an account's name. */
export async function addRecord(d: Deps, ws: WorkspaceRow, by: string, kind: string, level: string, title: string, detail = ""): Promise<void> {
  await d.store.addActivity(ws.id, { kind, level, title, detail, tags: [ws.code], by, at: d.clock.now() });
}

/** Turns the account's pending invitations into memberships. */
export async function joinInvited(d: Deps, a: AccountRow): Promise<void> {
  for (const inv of await d.store.invitationsFor(a.email)) {
    const ws = await d.store.workspace(inv.workspaceCode);
    if (ws) await joinOne(d, a, ws, inv);
  }
}

/** One pending invitation becomes a membership; both sides hear of it. */
export async function joinOne(d: Deps, a: AccountRow, ws: WorkspaceRow, inv: InvitationRow): Promise<void> {
  const now = d.clock.now();
  if (!(await d.store.acceptInvitation(ws.id, a.id, a.email, now))) return;
  await d.store.notify({
    accountId: a.id, kind: "invitation", workspaceCode: ws.code, at: now,
    title: `You joined ${ws.name}`, body: `You were invited as ${displayRole(inv.role)}.`,
  });
  await d.store.notify({
    accountId: inv.invitedBy, kind: "member", workspaceCode: ws.code, at: now,
    title: `${a.email} joined ${ws.name}`, body: `Invitation accepted as ${displayRole(inv.role)}.`,
  });
  await addRecord(d, ws, "", "member", "ok", `${a.email} joined the workspace`, `Invited as ${displayRole(inv.role)}`);
}

const OVERRIDE_KEYS = new Set<string>(
  OVERRIDABLE.flatMap((p) => ["admin", "operator", "viewer"].map((r) => `${p}:${r}`)),
);

export function workspaceRoutes(app: FastifyInstance, d: Deps): void {
  route(app, d, "GET workspaces/", { auth: "token", query: obj({ by: BY }) }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const list = await d.store.membershipsOf(c.account.id);
    return { workspaces: list.map((m: MembershipRow) => entry(d, m, m.joinedAt)), known: true };
  });

  route(app, d, "POST workspaces/create/", { auth: "token", body: obj({ name: NAME, by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const now = d.clock.now();
    const ws = await d.store.createWorkspace({ code: await newWorkspaceCode(d, b.name), name: b.name, ownerId: c.account.id, personal: false, now });
    await addRecord(d, ws, c.account.email, "system", "ok", `Workspace ${ws.name} created`);
    return entry(d, ws, now);
  });

  route(app, d, "POST workspaces/rename/", { auth: "token", body: obj({ workspace: WS, name: NAME, by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "workspace");
    if (b.name !== ws.name) {
      await d.store.renameWorkspace(ws.id, b.name);
      await addRecord(d, ws, c.account.email, "system", "info", `Workspace renamed to ${b.name}`, `Was ${ws.name}`);
    }
    return { ok: true };
  });

  route(app, d, "POST workspaces/delete/", { auth: "token", body: obj({ workspace: WS, by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "workspace");
    if (ws.personal) fail("personalWorkspace");
    const now = d.clock.now();
    for (const m of await d.store.members(ws.id)) {
      if (m.accountId === c.account.id) continue;
      await d.store.notify({
        accountId: m.accountId, kind: "member", workspaceCode: ws.code, at: now,
        title: `${ws.name} was deleted`, body: `${c.account.email} deleted the workspace.`,
      });
    }
    await d.store.deleteWorkspace(ws.id);
    return { ok: true };
  });

  route(app, d, "GET policy/", { auth: "token", query: obj({ workspace: WS, by: BY }) }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws, role } = await member(d, c, q.workspace);
    return { workspace: ws.code, overrides: await d.store.overrides(ws.id), my_role: displayRole(role), owner: ws.ownerEmail };
  });

  route(app, d, "POST policy/save/", {
    auth: "token",
    body: obj({ workspace: WS, overrides: record(bool(), { maxKeys: 64, keys: OVERRIDE_KEYS }), by: BY }),
  }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "perms");
    const overrides = { ...b.overrides };
    await d.store.saveOverrides(ws.id, overrides);
    await addRecord(d, ws, c.account.email, "member", "info", "Role permissions changed",
      Object.entries(overrides).map(([k, v]) => `${k} ${v ? "on" : "off"}`).join(", ") || "Defaults");
    return { ok: true };
  });
}
