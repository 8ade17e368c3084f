// Roles and permissions of a workspace, with the workspace's own overrides.

import type { TextKey } from "../i18n";
import type { Overrides, Permission, Role } from "../model/service";

export const ROLES: readonly Role[] = ["Owner", "Admin", "Operator", "Viewer"];

/** Each permission, its label and the roles that have it unless overridden (the Owner has all). */
export const PERMISSIONS: readonly { id: Permission; label: TextKey; roles: readonly Role[] }[] = [
  { id: "drones", label: "drones", roles: ["Admin", "Operator", "Viewer"] },
  { id: "map", label: "map", roles: ["Admin", "Operator", "Viewer"] },
  { id: "activity", label: "activity", roles: ["Admin", "Operator"] },
  { id: "users", label: "permUsers", roles: ["Admin"] },
  { id: "perms", label: "permPerms", roles: ["Admin"] },
  { id: "workspace", label: "permWorkspace", roles: [] },
];

/** A role as the service or a record writes it, matched without regard to case. */
export function asRole(raw: string | null | undefined): Role | null {
  const r = (raw ?? "").trim().toLowerCase();
  return ROLES.find((x) => x.toLowerCase() === r) ?? null;
}

export const overrideKey = (permission: Permission, role: Role) => `${permission}:${role.toLowerCase()}` as keyof Overrides;

export function defaultHas(role: Role, permission: Permission): boolean {
  return role === "Owner" || (PERMISSIONS.find((p) => p.id === permission)?.roles.includes(role) ?? false);
}

export function hasPermission(role: Role | null, permission: Permission, overrides: Overrides): boolean {
  if (role === "Owner") return true;
  if (!role) return false;
  const o = (overrides as Record<string, boolean | undefined>)[overrideKey(permission, role)];
  return typeof o === "boolean" ? o : defaultHas(role, permission);
}

/** The overrides after switching one role's permission: back to the default removes the entry. */
export function toggleOverride(overrides: Overrides, permission: Permission, role: Role, value: boolean): Overrides {
  const next: Record<string, boolean> = { ...(overrides as Record<string, boolean>) };
  const key = overrideKey(permission, role);
  if (value === defaultHas(role, permission)) delete next[key];
  else next[key] = value;
  return next as Overrides;
}

/**
 * What the user menu says about the role: the role the workspace gave, "checking" while it is
 * being asked, "unknown" when the workspace did not answer, "none" without a workspace. The
 * session's own placeholder role is never shown.
 */
export type RoleShown = { kind: "role"; role: Role } | { kind: "checking" } | { kind: "unknown" } | { kind: "none" };

export function roleShown(policy: { loaded: boolean; myRole: Role | null; workspace: string | null }, ws: { state: string; active: string | null }): RoleShown {
  if (policy.loaded && policy.myRole) return { kind: "role", role: policy.myRole };
  if (ws.state === "idle" || ws.state === "loading" || (ws.active !== null && policy.workspace === null)) return { kind: "checking" };
  if (ws.active === null) return { kind: "none" };
  return { kind: "unknown" };
}
