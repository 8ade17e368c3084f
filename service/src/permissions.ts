import type { Overrides, Permission, Role } from "./api.js";
import type { RoleName } from "./store/store.js";

/** Which roles hold each permission when the workspace overrides nothing. The owner holds all. */
const DEFAULTS: Record<Permission, readonly RoleName[]> = {
  drones: ["admin", "operator", "viewer"],
  map: ["admin", "operator", "viewer"],
  activity: ["admin", "operator"],
  users: ["admin"],
  perms: ["admin"],
  workspace: [],
};

export const OVERRIDABLE: readonly Permission[] = ["drones", "map", "activity", "users", "perms"];

export function hasPermission(role: RoleName | undefined, perm: Permission, overrides: Overrides): boolean {
  if (role === "owner") return true;
  if (role === undefined) return false;
  // Renaming or deleting a workspace stays with its owner whatever the table says.
  if (perm === "workspace") return false;
  const o = (overrides as Record<string, boolean | undefined>)[`${perm}:${role}`];
  return o ?? DEFAULTS[perm].includes(role);
}

export function displayRole(role: RoleName): Role {
  return (role.charAt(0).toUpperCase() + role.slice(1)) as Role;
}
