// What both stores read the same way: the statements that join a row with what it names,
// and the readers that turn a result row into the store's records.
import type { AssignableRole } from "../api.js";
import type { AccountRow, AssignmentRow, ClaimRow, InvitationRow, WorkspaceRow } from "./store.js";

export type Row = Record<string, unknown>;

export const ACCOUNT = `SELECT id, email, password_hash, created_at, failed_logins, locked_until FROM accounts`;
export const WORKSPACE = `SELECT w.id, w.code, w.name, w.owner_id, a.email AS owner_email, w.personal, w.created_at
  FROM workspaces w JOIN accounts a ON a.id = w.owner_id`;
export const INVITATION = `SELECT i.workspace_id, w.code, w.name, i.email, i.role, i.invited_by, i.invited_at
  FROM invitations i JOIN workspaces w ON w.id = i.workspace_id`;

export function account(r: Row): AccountRow {
  return {
    id: r.id as number, email: r.email as string, passwordHash: r.password_hash as string,
    createdAt: r.created_at as number, failedLogins: r.failed_logins as number, lockedUntil: r.locked_until as number,
  };
}

export function workspace(r: Row): WorkspaceRow {
  return {
    id: r.id as number, code: r.code as string, name: r.name as string, ownerId: r.owner_id as number,
    // SQLite keeps a flag as 1, PostgreSQL as a boolean.
    ownerEmail: r.owner_email as string, personal: r.personal === true || r.personal === 1, createdAt: r.created_at as number,
  };
}

export function invitation(r: Row): InvitationRow {
  return {
    workspaceId: r.workspace_id as number, workspaceCode: r.code as string, workspaceName: r.name as string,
    email: r.email as string, role: r.role as AssignableRole, invitedBy: r.invited_by as number,
    invitedAt: r.invited_at as number,
  };
}

export function assignmentOf(r: Row): AssignmentRow {
  return { hkey: r.hkey as string, workspaceId: r.workspace_id as number, build: r.build as string, by: r.by_email as string, at: r.at as number };
}

export function claimOf(r: Row): ClaimRow {
  return { hkey: r.hkey as string, workspaceId: r.workspace_id as number, keyDigest: r.key_digest as string, by: r.by_email as string, at: r.at as number };
}
