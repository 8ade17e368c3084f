import { afterSignIn, forgetInvite, inviteOf, pendingInvite, rememberInvite, sameAddress } from "./invite";

beforeEach(() => localStorage.clear());

describe("an invitation link", () => {
  it.each([
    ["workspace=field-team-123456&email=erin%40example.org", { workspace: "field-team-123456", email: "erin@example.org" }],
    ["workspace=%20w%20&email=", { workspace: "w", email: "" }],
    ["email=erin%40example.org", null],
    ["", null],
    [`workspace=${"w".repeat(101)}&email=a`, null],
  ])("%s", (query, invite) => {
    expect(inviteOf(new URLSearchParams(query))).toEqual(invite);
  });

  it("waits through the sign-in, which then leads back to it, and is forgotten once accepted", () => {
    expect(afterSignIn()).toBe("/overview");
    rememberInvite({ workspace: "field team", email: "erin@example.org" });
    expect(pendingInvite()).toEqual({ workspace: "field team", email: "erin@example.org" });
    expect(afterSignIn()).toBe("/invite?workspace=field%20team&email=erin%40example.org");
    forgetInvite();
    expect(pendingInvite()).toBeNull();
    expect(afterSignIn()).toBe("/overview");
  });

  it("reads a damaged stored invitation as none", () => {
    localStorage.setItem("norvale-link.ui.invite", "{not json");
    expect(pendingInvite()).toBeNull();
    localStorage.setItem("norvale-link.ui.invite", JSON.stringify({ workspace: 7 }));
    expect(pendingInvite()).toBeNull();
  });

  it("compares addresses without case or spaces", () => {
    expect(sameAddress(" Erin@Example.org", "erin@example.org ")).toBe(true);
    expect(sameAddress("erin@example.org", "frank@example.org")).toBe(false);
  });
});
