import { lookup, type Lang } from "../i18n";
import { ServiceError, buildUrl, errorMessage, errorText, onSessionEnded, request, serviceBase, setTransport } from "./client";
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
    const svc = fakeService({ "POST x/": () => ({ body: { ok: true } }), "GET y/": () => ({ body: { a: 1 } }) });
    await request("POST", "x/", { body: { n: 1 } });
    expect(await request("GET", "y/", { query: { by: "a b&c@x.ua", skip: undefined } })).toEqual({ a: 1 });
    expect(svc.seen[0]).toMatchObject({ method: "POST", path: "x/", body: { n: 1 }, token: "tok" });
    expect(svc.seen[1].query.get("by")).toBe("a b&c@x.ua");
    expect(svc.seen[1].query.has("skip")).toBe(false);
    expect(buildUrl("http://h:1", "y/", { by: "a&b" })).toBe("http://h:1/api/v1/y/?by=a%26b");
  });

  it("sign-in requests carry no token", async () => {
    const svc = fakeService({ "POST auth/login/": () => ({ body: { token: "n" } }) });
    await request("POST", "auth/login/", { body: {}, token: false });
    expect(svc.seen[0].token).toBeNull();
  });

  it.each([
    [{ status: 401, body: { error: "badCredentials" } }, true],
    [{ status: 403, body: { error: "not authorised" } }, true],
    [{ status: 403, body: { error: "forbidden" } }, false],
  ])("ends the session on %j: %s", async (answer, ends) => {
    fakeService({ "GET z/": () => answer });
    const ended = vi.fn();
    onSessionEnded(ended);
    await expect(request("GET", "z/")).rejects.toBeInstanceOf(ServiceError);
    expect(ended).toHaveBeenCalledTimes(ends ? 1 : 0);
  });

  it("a request that cannot be sent is offline", async () => {
    fakeService({ "GET z/": () => "offline" });
    await expect(request("GET", "z/")).rejects.toMatchObject({ message: "offline", status: 0 });
  });

  it("finds the service where the page was told, else on loopback", () => {
    const doc = document.implementation.createHTMLDocument();
    expect(serviceBase(doc)).toBe("http://127.0.0.1:8787");
    doc.head.innerHTML = '<meta name="vuzi-service-url" content="https://ws.example/base/">';
    expect(serviceBase(doc)).toBe("https://ws.example/base");
  });
});
