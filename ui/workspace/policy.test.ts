import { roleShown } from "./policy";

const NOT_LOADED = { loaded: false, myRole: null, workspace: null };

describe("the role the user menu shows", () => {
  it.each([
    ["signed in, nothing asked yet", NOT_LOADED, { state: "idle", active: null }, { kind: "checking" }],
    ["the workspace loading", NOT_LOADED, { state: "loading", active: "ws" }, { kind: "checking" }],
    ["a workspace known, its policy not asked yet", NOT_LOADED, { state: "ready", active: "ws" }, { kind: "checking" }],
    ["the workspace's answer", { loaded: true, myRole: "Owner", workspace: "ws" }, { state: "loading", active: "ws" }, { kind: "role", role: "Owner" }],
    ["the policy did not answer", { loaded: false, myRole: null, workspace: "ws" }, { state: "ready", active: "ws" }, { kind: "unknown" }],
    ["an answer without a role the page knows", { loaded: true, myRole: null, workspace: "ws" }, { state: "ready", active: "ws" }, { kind: "unknown" }],
    ["no workspace at all", NOT_LOADED, { state: "ready", active: null }, { kind: "none" }],
  ] as const)("%s", (_name, policy, ws, shown) => {
    expect(roleShown(policy, ws)).toEqual(shown);
  });
});
