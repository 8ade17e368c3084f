// What the settings page shows: the user rows, the signed-in user's abilities, the
// workspace choices and the invitation checks. Pure functions, tested without a page.

import type { TextKey } from "../i18n";
import { emailError } from "../account/forms";
import type { Invitation, Member, Overrides, Role, WorkspaceEntry } from "../model/service";
import { displayedWorkspaceName } from "../workspace/display";
import { asRole, hasPermission } from "../workspace/policy";

export interface UserRow {
  email: string;
  role: Role;
  /** When they joined, or were invited (time text). */
  date: string;
  pending: boolean;
}

const same = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export interface RowsInput {
  members: Member[];
  invitations: Invitation[];
  active: string | null;
  /** Members removed from this page, by lower-case e-mail. */
  hidden: ReadonlySet<string>;
  /** Role changes on their way, by lower-case e-mail. */
  pendingRoles: Readonly<Record<string, Role>>;
  me: string;
  myRole: Role | null;
  now: Date;
}

/**
 * The members (less the hidden ones, a pending role change winning); the signed-in user
 * first when the list lacks them and they hold a role; then the pending invitations to
 * this workspace of e-mails not already listed.
 */
export function userRows(i: RowsInput): UserRow[] {
  const rows: UserRow[] = i.members
    .filter((m) => !i.hidden.has(m.email.toLowerCase()))
    .map((m) => ({ email: m.email, role: i.pendingRoles[m.email.toLowerCase()] ?? asRole(m.role) ?? "Viewer", date: m.joined, pending: false }));
  if (i.me && i.myRole && !rows.some((r) => same(r.email, i.me))) {
    rows.unshift({ email: i.me, role: i.myRole, date: i.now.toISOString(), pending: false });
  }
  for (const inv of i.invitations) {
    if (inv.workspace !== i.active || rows.some((r) => same(r.email, inv.email))) continue;
    rows.push({ email: inv.email, role: asRole(inv.role) ?? "Viewer", date: inv.invited_at, pending: true });
  }
  return rows;
}

export interface Abilities {
  /** Rename or delete the workspace. */
  workspace: boolean;
  perms: boolean;
  users: boolean;
  owner: boolean;
}

export function abilities(role: Role | null, overrides: Overrides): Abilities {
  const perms = hasPermission(role, "perms", overrides);
  return {
    workspace: hasPermission(role, "workspace", overrides),
    perms,
    users: hasPermission(role, "users", overrides) || perms,
    owner: role === "Owner",
  };
}

export type Lock = "ability" | "self" | "owner" | null;

/** Why a row's actions are locked, or null: no user management, your own row, the owner's row. */
export function rowLock(row: UserRow, me: string, can: Abilities, owner: string | null): Lock {
  if (!can.users) return "ability";
  if (same(row.email, me)) return "self";
  if (row.role === "Owner" || (owner !== null && same(row.email, owner))) return "owner";
  return null;
}

/** The invitation form's complaint about the e-mail, or null when it may be sent. */
export function inviteError(email: string, rows: UserRow[]): TextKey | null {
  const bad = emailError(email);
  if (bad) return bad;
  return rows.some((r) => same(r.email, email)) ? "emailExists" : null;
}

export interface WorkspaceChoice {
  code: string;
  name: string;
  /** Another workspace shows the same name: the code tells them apart. */
  ambiguous: boolean;
}

/** The workspaces to choose from, less those deleted from this page, in list order. */
export function workspaceChoices(list: WorkspaceEntry[], deleted: ReadonlySet<string>): WorkspaceChoice[] {
  const kept = list.filter((w) => !deleted.has(w.code));
  const names = kept.map(displayedWorkspaceName);
  return kept.map((w, i) => ({ code: w.code, name: names[i], ambiguous: names.filter((n) => n === names[i]).length > 1 }));
}

/** The workspace to return to after deleting `code`: the personal one, else none. */
export function returnTo(list: WorkspaceEntry[], code: string): WorkspaceEntry | null {
  return list.find((w) => w.code !== code && (w.personal || w.name === "Personal Workspace")) ?? null;
}

/** The first workspace other than `code`, as the list is ordered. */
export function firstOther(list: WorkspaceEntry[], code: string, deleted: ReadonlySet<string> = new Set()): WorkspaceEntry | null {
  return list.find((w) => w.code !== code && !deleted.has(w.code)) ?? null;
}
