import { displayedWorkspaceName } from "./display";
import { hasPermission, toggleOverride } from "./policy";

describe("displayed workspace name", () => {
  it.each([
    ["kyiv_field-204511", "kyiv_field-204511", "Kyiv Field"],
    ["night_OPS-123456 ", "night_OPS-123456 ", "Night Ops"],
    ["drones_7", "drones_7", "Drones 7"], // too few digits to be a stamp
    ["field-team_2026 11 02", "field-team_2026 11 02", "Field Team"],
    ["-123456", "-123456", "-123456"], // nothing left
    ["code-1", "Named by people", "Named by people"],
  ])("%j named %j reads %j", (code, name, want) => {
    expect(displayedWorkspaceName({ code, name })).toBe(want);
  });
});

describe("permissions", () => {
  it.each([
    ["Owner", "workspace", {}, true],
    [null, "drones", {}, false],
    ["Viewer", "activity", {}, false],
    ["Viewer", "activity", { "activity:viewer": true }, true],
    ["Operator", "drones", { "drones:operator": false }, false],
    ["Admin", "workspace", {}, false],
    ["Admin", "users", {}, true],
    ["Operator", "users", {}, false],
  ] as const)("%s %s %j → %s", (role, perm, overrides, want) => {
    expect(hasPermission(role, perm, overrides)).toBe(want);
  });

  it("switching back to the default removes the override", () => {
    const on = toggleOverride({}, "activity", "Viewer", true);
    expect(on).toEqual({ "activity:viewer": true });
    expect(toggleOverride(on, "activity", "Viewer", false)).toEqual({});
    expect(toggleOverride({}, "drones", "Viewer", false)).toEqual({ "drones:viewer": false });
  });
});
