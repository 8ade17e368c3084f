import { lookup, type Lang } from "../i18n";
import { ServiceError, buildUrl, errorMessage, errorText, get, onSessionEnded, post, request, serviceBase, setTransport } from "./client";
import { fakeService } from "../testing/fakeService";

const t = ((key: Parameters<typeof lookup>[1], vars?: Record<string, string | number>) => lookup("EN" as Lang, key, vars)) as Parameters<typeof errorText>[0];

afterEach(() => {
  setTransport(null);
  onSessionEnded(() => undefined);
});

describe("error mapping", () => {
  it.each([
    [401, "not authorised", "notAuthorised"],
    [404, "no such configuration", "noSuchConfig"],
    [403, "forbidden", "forbidden"],
    [409, "personalWorkspace", "personalWorkspaceUndeletable"],
    ...[
      "badCredentials", "emailExists", "emailInvalid", "passwordWeak", "codeWrong", "codeExpired", "codeFormat", "tooSoon",
      "tooManyAttempts", "mailFailed", "locked", "notAMember", "ownerCannotLeave", "onlyOwnerCanTransfer",
      "transferOwnershipInstead", "mustAcceptFirst", "noWorkspaceYet",
    ].map((c) => [400, c, c] as [number, string, string]),
    [400, "whatever", "requestRejected"],
    [400, null, "requestRejected"],
    [401, null, "sessionExpired"],
    [404, "notFound", "notFoundOnServer"],
    [409, "personalNoUsers", "alreadyExists"],
    [429, "tooManyRequests", "tooManyRequests"],
    [500, "serverProblem", "serverProblem"],
    [503, null, "serverProblem"],
    [403, null, "serverRefused"],
    [418, "a teapot said no", "a teapot said no"],
  ])("%d %j → %s", (status, code, want) => {
    expect(errorMessage(status, code)).toBe(want);
  });

  it.each([
    [new ServiceError("forbidden", 403, "forbidden"), "Your role does not allow that."],
    [new ServiceError("serverRefused", 403, null), lookup("EN", "serverRefused")],
    [new Error("Error: notAMember"), "That person is not in this workspace."],
    ["plain words from a drone", "plain words from a drone"],
    ["", lookup("EN", "serverRefused")],
    [new ServiceError("offline", 0, null), "NORVALE Cloud is unreachable. Check your connection and retry."],
  ])("shows %s as %j", (e, want) => {
    expect(errorText(t, e)).toBe(want);
  });
});

describe("requests", () => {
  it("go under /api/v1/ with the token, JSON bodies and encoded queries", async () => {
    const svc = fakeService({ "POST workspaces/create/": () => ({ body: { ok: true } }), "GET activity/": () => ({ body: { a: 1 } }) });
    await request("POST workspaces/create/", { body: { name: "n" } });
    expect(await request("GET activity/", { query: { workspace: "a b&c@x.ua", limit: undefined } })).toEqual({ a: 1 });
    expect(svc.seen[0]).toMatchObject({ method: "POST", path: "workspaces/create/", body: { name: "n" }, token: "tok" });
    expect(svc.seen[1].query.get("workspace")).toBe("a b&c@x.ua");
    expect(svc.seen[1].query.has("limit")).toBe(false);
    expect(buildUrl("http://h:1", "y/", { by: "a&b" })).toBe("http://h:1/api/v1/y/?by=a%26b");
  });

  it("fills a route's path parameters, encoded", async () => {
    const svc = fakeService({ "POST drones/a%2Fb/name/": () => ({ body: { ok: true } }) });
    await request("POST drones/:hkey/name/", { params: { hkey: "a/b" }, body: { name: "Kite" } });
    expect(svc.seen[0]).toMatchObject({ method: "POST", path: "drones/a%2Fb/name/", body: { name: "Kite" } });
  });

  it("get and post call the route of their path", async () => {
    const svc = fakeService({ "GET members/": () => ({ body: { members: [], invitations: [] } }), "POST members/leave/": () => ({}) });
    expect(await get("members/", { workspace: "w1" })).toEqual({ members: [], invitations: [] });
    await post("members/leave/", { workspace: "w1" });
    expect(svc.seen.map((s) => `${s.method} ${s.path}?${s.query}`)).toEqual(["GET members/?workspace=w1", "POST members/leave/?"]);
  });

  it("a refusal that names the refused member is read as before", async () => {
    fakeService({ "POST workspaces/create/": () => ({ status: 400, body: { error: "requestRejected", field: "$.name" } }) });
    await expect(post("workspaces/create/", { name: "" })).rejects.toMatchObject({ status: 400, code: "requestRejected", message: "requestRejected" });
  });

  it("sign-in requests carry no token", async () => {
    const svc = fakeService({ "POST auth/login/": () => ({ body: { token: "n" } }) });
    await request("POST auth/login/", { body: { email: "a@x.ua", password: "p" } }, { token: false });
    expect(svc.seen[0].token).toBeNull();
  });

  it.each([
    [{ status: 401, body: { error: "badCredentials" } }, true],
    [{ status: 403, body: { error: "not authorised" } }, true],
    [{ status: 403, body: { error: "forbidden" } }, false],
  ])("ends the session on %j: %s", async (answer, ends) => {
    fakeService({ "GET auth/me/": () => answer });
    const ended = vi.fn();
    onSessionEnded(ended);
    await expect(request("GET auth/me/", {})).rejects.toBeInstanceOf(ServiceError);
    expect(ended).toHaveBeenCalledTimes(ends ? 1 : 0);
  });

  it("a request that cannot be sent is offline", async () => {
    fakeService({ "GET auth/me/": () => "offline" });
    await expect(get("auth/me/")).rejects.toMatchObject({ message: "offline", status: 0 });
  });

  it("finds the service where the page was told, else on loopback", () => {
    const doc = document.implementation.createHTMLDocument();
    expect(serviceBase(doc)).toBe("http://127.0.0.1:8787");
    doc.head.innerHTML = '<meta name="vuzi-service-url" content="https://ws.example/base/">';
    expect(serviceBase(doc)).toBe("https://ws.example/base");
  });
});
