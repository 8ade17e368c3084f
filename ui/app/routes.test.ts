import { resolveRoute } from "./routes";

describe("routes", () => {
  it.each([
    ["/overview", true, { kind: "page", path: "/overview" }],
    ["/settings", true, { kind: "page", path: "/settings" }],
    ["/map", false, { kind: "redirect", to: "/login" }],
    ["/login", false, { kind: "page", path: "/login" }],
    ["/legal/terms", true, { kind: "page", path: "/legal/terms" }],
    ["/invite", false, { kind: "page", path: "/invite" }],
    ["/invite", true, { kind: "page", path: "/invite" }],
    ["/starlink", true, { kind: "redirect", to: "/overview" }],
    ["/drones", false, { kind: "redirect", to: "/overview" }],
    ["/", true, { kind: "redirect", to: "/overview" }],
    ["/nowhere", true, { kind: "redirect", to: "/overview" }],
  ])("%s signedIn=%s", (path, signedIn, want) => {
    expect(resolveRoute(path, signedIn)).toEqual(want);
  });
});
