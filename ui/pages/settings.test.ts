import type { Invitation, Member, Overrides, Role, WorkspaceEntry } from "../model/service";
import { toggleOverride } from "../workspace/policy";
import { abilities, firstOther, inviteError, returnTo, rowLock, userRows, workspaceChoices, type RowsInput, type UserRow } from "./settings";

const NOW = new Date("2026-12-15T12:00:00Z");
const member = (email: string, role: Role, joined = "2026-06-14T08:00:00.000Z"): Member => ({ email, role, joined });
const invitation = (email: string, role: Invitation["role"], workspace = "team"): Invitation => ({ email, role, workspace, invited_at: "2026-12-10T09:00:00.000Z" });

function rows(over: Partial<RowsInput>): UserRow[] {
  return userRows({ members: [], invitations: [], active: "team", hidden: new Set(), pendingRoles: {}, me: "me@x.ua", myRole: null, now: NOW, ...over });
}
const brief = (list: UserRow[]) => list.map((r) => `${r.email} ${r.role}${r.pending ? " pending" : ""}`);

describe("user rows", () => {
  const members = [member("boss@x.ua", "Owner"), member("Ada@X.ua", "Admin"), member("otto@x.ua", "Operator")];

  it("lists the members with their roles and dates", () => {
    const list = rows({ members, myRole: "Admin", me: "ada@x.ua" });
    expect(brief(list)).toEqual(["boss@x.ua Owner", "Ada@X.ua Admin", "otto@x.ua Operator"]);
    expect(list[0].date).toBe("2026-06-14T08:00:00.000Z");
  });

  it("adds the signed-in user first, dated today, when the list lacks them and they hold a role", () => {
    const list = rows({ members, me: "vera@x.ua", myRole: "Viewer" });
    expect(brief(list)[0]).toBe("vera@x.ua Viewer");
    expect(list[0].date).toBe(NOW.toISOString());
    expect(brief(rows({ members, me: "vera@x.ua", myRole: null }))).toHaveLength(3);
    expect(brief(rows({ members, me: "ADA@x.ua ", myRole: "Admin" }))).toHaveLength(3); // matched without regard to case
  });

  it("ends with the pending invitations to this workspace not already listed, roles capitalised", () => {
    const invitations = [invitation("new@x.ua", "viewer"), invitation("otto@X.UA", "admin"), invitation("elsewhere@x.ua", "operator", "other")];
    const list = rows({ members, invitations, me: "boss@x.ua", myRole: "Owner" });
    expect(brief(list)).toEqual(["boss@x.ua Owner", "Ada@X.ua Admin", "otto@x.ua Operator", "new@x.ua Viewer pending"]);
    expect(list[3].date).toBe("2026-12-10T09:00:00.000Z");
  });

  it("hides removed members and shows a role change on its way", () => {
    const list = rows({ members, hidden: new Set(["otto@x.ua"]), pendingRoles: { "ada@x.ua": "Viewer" }, me: "boss@x.ua", myRole: "Owner" });
    expect(brief(list)).toEqual(["boss@x.ua Owner", "Ada@X.ua Viewer"]);
  });
});

describe("abilities", () => {
  it.each<[Role | null, Overrides, string]>([
    ["Owner", {}, "workspace perms users owner"],
    ["Owner", { "users:admin": false }, "workspace perms users owner"],
    ["Admin", {}, "perms users"],
    ["Admin", { "users:admin": false }, "perms users"], // permission management includes users
    ["Admin", { "users:admin": false, "perms:admin": false }, ""],
    ["Operator", {}, ""],
    ["Operator", { "users:operator": true }, "users"],
    ["Viewer", { "perms:viewer": true }, "perms users"],
    [null, {}, ""],
  ])("%s with %j: %s", (role, overrides, want) => {
    const a = abilities(role, overrides);
    const held = (["workspace", "perms", "users", "owner"] as const).filter((k) => a[k]).join(" ");
    expect(held).toBe(want);
  });
});

describe("row locks", () => {
  const owner = abilities("Owner", {});
  const admin = abilities("Admin", {});
  const operator = abilities("Operator", {});
  const row = (email: string, role: Role, pending = false): UserRow => ({ email, role, date: "", pending });
  it.each<[string, UserRow, string, ReturnType<typeof abilities>, ReturnType<typeof rowLock>]>([
    ["another member, as owner", row("otto@x.ua", "Operator"), "boss@x.ua", owner, null],
    ["another admin, as admin", row("ann@x.ua", "Admin"), "ada@x.ua", admin, null],
    ["a pending invitation, as admin", row("new@x.ua", "Viewer", true), "ada@x.ua", admin, null],
    ["your own row", row("Ada@x.ua", "Admin"), "ada@x.ua", admin, "self"],
    ["the owner's row", row("boss@x.ua", "Owner"), "ada@x.ua", admin, "owner"],
    ["the owner named by the policy", row("boss@x.ua", "Admin"), "ada@x.ua", admin, "owner"],
    ["anyone, as operator", row("vera@x.ua", "Viewer"), "otto@x.ua", operator, "ability"],
  ])("%s", (_what, r, me, can, want) => {
    expect(rowLock(r, me, can, "boss@x.ua")).toBe(want);
  });
});

describe("invitation checks", () => {
  const list: UserRow[] = [
    { email: "boss@x.ua", role: "Owner", date: "", pending: false },
    { email: "new@x.ua", role: "Viewer", date: "", pending: true },
  ];
  it.each([
    ["", "errEmailRequired"],
    ["   ", "errEmailRequired"],
    ["not-an-email", "errEmailInvalid"],
    ["a@b.c", "errEmailInvalid"],
    ["NEW@x.ua", "emailExists"], // already pending, any case
    [" boss@x.ua ", "emailExists"],
    ["fresh@x.ua", null],
  ])("%j → %s", (email, want) => {
    expect(inviteError(email, list)).toBe(want);
  });
});

describe("permission overrides", () => {
  it.each<[Overrides, Parameters<typeof toggleOverride>[1], Parameters<typeof toggleOverride>[2], boolean, Overrides]>([
    [{}, "activity", "Viewer", true, { "activity:viewer": true }],
    [{ "activity:viewer": true }, "activity", "Viewer", false, {}], // back to the default
    [{}, "map", "Operator", false, { "map:operator": false }],
    [{ "map:operator": false, "users:admin": false }, "map", "Operator", true, { "users:admin": false }],
    [{ "users:operator": true }, "perms", "Admin", true, { "users:operator": true }], // already the default
  ])("%j: %s for %s → %s", (before, perm, role, value, want) => {
    const kept = JSON.stringify(before);
    expect(toggleOverride(before, perm, role, value)).toEqual(want);
    expect(JSON.stringify(before)).toBe(kept); // records are replaced, never changed
  });
});

describe("workspace choices", () => {
  const ws = (code: string, name: string, personal = false): WorkspaceEntry => ({ code, name, manager_email: "boss@x.ua", added: "", personal });
  const list = [ws("north-111111", "North"), ws("field_team-204511", "field_team-204511"), ws("north-222222", "North"), ws("me-1", "Personal Workspace", true)];

  it("names each workspace, tells equal names apart and leaves out deleted ones", () => {
    expect(workspaceChoices(list, new Set())).toEqual([
      { code: "north-111111", name: "North", ambiguous: true },
      { code: "field_team-204511", name: "Field Team", ambiguous: false },
      { code: "north-222222", name: "North", ambiguous: true },
      { code: "me-1", name: "Personal Workspace", ambiguous: false },
    ]);
    expect(workspaceChoices(list, new Set(["north-222222"]))[0]).toEqual({ code: "north-111111", name: "North", ambiguous: false });
  });

  it("returns to the personal workspace after a deletion, else to the first other one", () => {
    expect(returnTo(list, "north-111111")?.code).toBe("me-1");
    expect(returnTo(list.slice(0, 3), "north-111111")).toBeNull();
    expect(firstOther(list, "north-111111")?.code).toBe("field_team-204511");
    expect(firstOther(list, "north-111111", new Set(["field_team-204511"]))?.code).toBe("north-222222");
    expect(firstOther([list[0]], "north-111111")).toBeNull();
  });
});
