import type { Session } from "./session";
import { setTransport } from "./client";
import { deferred, fakeService, type Route } from "../testing/fakeService";
import { PENDING_LIMIT, accountOf, enqueue, readPending, writePending, type PendingRecord } from "./pending";
import { localRecord, notCarried } from "./records";
import { WorkspaceModel, chooseActive, markLatest, workspaceRecords } from "./state";

const ws = (code: string, manager: string, added: string, personal = false) => ({ code, name: code, manager_email: manager, added, personal });
const A = "anna@norvale.ua";
const B = "bohdan@norvale.ua";

function model(session: { current: Session | null }) {
  const signedOut = vi.fn();
  const m = new WorkspaceModel({ session: () => session.current, signedOutByService: signedOut });
  return { m, signedOut };
}
const sess = (email: string): Session => ({ email, org: "Personal Workspace", role: "Viewer", expiresAt: null });

function routes(over: Record<string, Route> = {}): Record<string, Route> {
  return {
    "GET workspaces/": (r) => ({
      body: {
        known: true,
        workspaces: r.query.get("by") === A ? [ws("team", "boss@x.ua", "2026-01-01T00:00:00Z"), ws("anna-ws", A, "2026-02-01T00:00:00Z", true)] : [ws("bws", B, "2026-03-01T00:00:00Z", true)],
      },
    }),
    "GET events/": () => ({ body: { events: [{ id: "e1", build: "2026-12-13 wendra-nav v2.3.1", hkey: "a1b2c3d4e5f60718293a4b5c6d7e8f90", ip: "10.0.0.9", city: "Kyiv", country: "UA", workspace: "anna-ws", at: "2026-12-15T10:00:00Z" }] } }),
    "GET activity/": (r) => ({ body: { activity: r.query.get("workspace") !== "anna-ws" ? [] : [{ id: "7", kind: "weird", level: "loud", title: "T", detail: "d", tags: ["x"], by: A, at: "2026-12-15T11:00:00Z" }] } }),
    "GET builds/": () => ({ body: { builds: [{ name: "c2", module: "corvel" }, { name: "w1", module: "wendra" }, { name: "c1", module: "corvel" }] } }),
    "GET builds/installed/": () => ({ body: { installed: { A1B2C3D4E5F60718293A4B5C6D7E8F90: { build: "c2", at: "x" } } } }),
    "GET policy/": (r) => ({ body: { workspace: r.query.get("workspace"), overrides: { "activity:viewer": true }, my_role: "owner", owner: A } }),
    "GET members/": () => ({ body: { members: [{ email: A, role: "Owner", joined: "2026-02-01T00:00:00Z" }], invitations: [] } }),
    "POST activity/record/": () => ({ body: { ok: true } }),
    ...over,
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => setTransport(null));

describe("workspace state", () => {
  it("loads the account's workspace with its records, builds, policy and members", async () => {
    const session = { current: sess(A) };
    fakeService(routes());
    const { m } = model(session);
    await m.load();
    const s = m.state;
    expect(s.state).toBe("ready");
    expect(s.active).toBe("anna-ws"); // the one the account manages
    expect(localStorage.getItem("norvale.kestrum.active.v2." + encodeURIComponent(A))).toBe("anna-ws");
    expect(s.workspaces.map((w) => w.code)).toEqual(["anna-ws", "team"]); // newest first
    expect(s.events.map((e) => e.id)).toEqual(["ws:7", "dl:e1"]);
    expect(s.events[0]).toMatchObject({ kind: "system", level: "ok", detail: "d · by " + A, tags: ["x"] });
    expect(s.events[1]).toMatchObject({ title: "wendra-nav v2.3.1 downloaded by A1B2C3D4", detail: "from 10.0.0.9 · Kyiv, UA · Anna Ws" });
    expect(s.builds.map((b) => [b.name, b.latest])).toEqual([["c2", true], ["w1", true], ["c1", false]]);
    expect(s.installed).toEqual({ a1b2c3d4e5f60718293a4b5c6d7e8f90: { build: "c2" } });
    expect(m.policy.get()).toMatchObject({ myRole: "Owner", loaded: true, overrides: { "activity:viewer": true } });
    expect(s.members).toHaveLength(1);
  });

  it("never shows one account's workspaces to the next, and drops the older load's answers", async () => {
    const session = { current: sess(A) as Session | null };
    const slow = deferred<void>();
    fakeService(routes({ "GET builds/": async () => (await slow.promise, { body: { builds: [{ name: "late", module: "corvel" }] } }) }));
    const { m } = model(session);
    const first = m.load();
    await vi.waitFor(() => expect(m.state.active).toBe("anna-ws"));
    session.current = sess(B);
    const second = m.load();
    expect(m.state.workspaces).toEqual([]); // reset at once
    expect(m.state.active).toBeNull();
    slow.resolve();
    await Promise.all([first, second]);
    expect(m.state.workspaces.map((w) => w.code)).toEqual(["bws"]);
    expect(m.state.active).toBe("bws");
    expect(m.state.events.every((e) => !e.detail.includes(A))).toBe(true);
  });

  it("signs out when the service does not know the account", async () => {
    fakeService(routes({ "GET workspaces/": () => ({ body: { known: false, workspaces: [] } }) }));
    const { m, signedOut } = model({ current: sess(A) });
    await m.load();
    expect(signedOut).toHaveBeenCalledOnce();
  });

  it("opens a workspace that appears in the list at once, and clears an active one that went away", async () => {
    let list = [ws("anna-ws", A, "2026-02-01T00:00:00Z", true)];
    fakeService(routes({ "GET workspaces/": () => ({ body: { known: true, workspaces: list } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    expect(m.state.active).toBe("anna-ws");
    list = [...list, ws("invited", "boss@x.ua", "2026-12-01T00:00:00Z")];
    await m.load();
    expect(m.state.active).toBe("invited");
    list = [ws("anna-ws", A, "2026-02-01T00:00:00Z", true)];
    await m.load();
    expect(m.state.active).toBe("anna-ws");
  });

  it("installed builds are asked once per workspace and list, again after a failure", async () => {
    let fail = true;
    const svc = fakeService(routes({ "GET builds/installed/": (r) => (r.query.get("hkeys") && fail ? { status: 500 } : { body: { installed: {} } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    const k1 = "b".repeat(32);
    const k2 = "a".repeat(32);
    await m.syncInstalled([k1, "not-a-key", k2, k1, "C".repeat(32)]);
    await m.syncInstalled([k2, k1]);
    fail = false;
    await m.syncInstalled([k2, k1]);
    await m.syncInstalled([k1, k2]);
    const asked = svc.of("GET builds/installed/").filter((r) => r.query.get("hkeys"));
    // two failed asks (a failure allows the same list again), one that answered, then none
    expect(asked.map((r) => r.query.get("hkeys"))).toEqual([`${k2},${k1}`, `${k2},${k1}`, `${k2},${k1}`]);
  });
});

describe("workspace changes", () => {
  it("shows new overrides at once; a refused save loads the workspace's own again", async () => {
    let refuse = true;
    const svc = fakeService(routes({ "POST policy/save/": () => (refuse ? { status: 403, body: { error: "forbidden" } } : { body: { ok: true } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    const saving = m.savePolicy({ "activity:viewer": true, "map:viewer": false });
    expect(m.policy.get().overrides).toEqual({ "activity:viewer": true, "map:viewer": false });
    await expect(saving).rejects.toThrow("forbidden");
    await vi.waitFor(() => expect(m.policy.get().overrides).toEqual({ "activity:viewer": true }));
    refuse = false;
    const policyAsks = svc.of("GET policy/").length;
    await m.savePolicy({});
    expect(svc.of("POST policy/save/").at(-1)?.body).toEqual({ workspace: "anna-ws", overrides: {}, by: A });
    await vi.waitFor(() => expect(svc.of("GET policy/").length).toBe(policyAsks + 1));
  });

  it("remembers that the activity could not be read, until a load reads it", async () => {
    let down = true;
    fakeService(routes({ "GET activity/": () => (down ? "offline" : { body: { activity: [] } }), "GET events/": () => (down ? { status: 502 } : { body: { events: [] } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    expect(m.state.state).toBe("ready");
    expect(["offline", "serverProblem"]).toContain(m.state.unreachable); // whichever failed first
    down = false;
    await m.load();
    expect(m.state.unreachable).toBeNull();
  });

  it("does not count a refusal by role as out of reach", async () => {
    fakeService(routes({ "GET activity/": () => ({ status: 403, body: { error: "forbidden" } }), "GET events/": () => ({ status: 403, body: { error: "forbidden" } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    expect(m.state).toMatchObject({ state: "ready", unreachable: null, events: [] });
  });

  it.each([
    ["invite", (m: WorkspaceModel) => m.invite("new@x.ua", "Operator"), "POST invite/", { email: "new@x.ua", workspace: "anna-ws", role: "operator", by: A }],
    ["revoke", (m: WorkspaceModel) => m.revoke("new@x.ua"), "POST invite/revoke/", { email: "new@x.ua", workspace: "anna-ws", by: A }],
    ["removeMember", (m: WorkspaceModel) => m.removeMember("otto@x.ua"), "POST members/remove/", { email: "otto@x.ua", workspace: "anna-ws", by: A }],
    ["setRole", (m: WorkspaceModel) => m.setRole("otto@x.ua", "Viewer"), "POST members/role/", { email: "otto@x.ua", workspace: "anna-ws", role: "viewer", by: A }],
  ] as const)("%s sends its request and loads the members again", async (_name, act, key, body) => {
    const svc = fakeService(routes({ [key]: () => ({ body: { ok: true, joined_now: false, emailed: true, email_error: null, revoked: true, removed: true } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    const before = svc.of("GET members/").length;
    await act(m);
    expect(svc.of(key).map((r) => r.body)).toEqual([body]);
    await vi.waitFor(() => expect(svc.of("GET members/").length).toBe(before + 1));
  });
});

describe("recording activity", () => {
  const draft = (title: string) => ({ kind: "system", level: "ok" as const, title, detail: "", tags: [] });

  it.each([
    [500, 1],
    [503, 1],
    [400, 0],
    [403, 0],
  ])("an answer %d leaves %d record waiting", async (status, waiting) => {
    fakeService(routes({ "POST activity/record/": () => ({ status, body: { error: "x" } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    await m.record(draft("one"));
    expect(readPending(accountOf(A))).toHaveLength(waiting);
  });

  it("sends nothing without an active workspace", async () => {
    const svc = fakeService(routes({ "GET workspaces/": () => ({ body: { known: true, workspaces: [] } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    await m.record(draft("one"));
    expect(svc.of("POST activity/record/")).toHaveLength(0);
    expect(readPending(accountOf(A))).toHaveLength(0);
  });

  it("shows a record at once, in the same state every page reads, until a load brings the service's copy", async () => {
    const stored: { id: string; kind: string; level: string; title: string; detail: string; tags: string[]; by: string; at: string }[] = [];
    fakeService(
      routes({
        "GET activity/": () => ({ body: { activity: [...stored] } }),
        "POST activity/record/": (r) => {
          const b = r.body as PendingRecord;
          // The service takes the second record only: the first stays this page's own.
          if (b.title === "taken") stored.push({ id: "9", kind: b.kind, level: b.level, title: b.title, detail: b.detail, tags: b.tags, by: A, at: new Date().toISOString() });
          return { body: { ok: true } };
        },
      }),
    );
    const { m } = model({ current: sess(A) });
    await m.load();
    const told = vi.fn();
    m.store.subscribe(told);
    await m.record(draft("kept"));
    await m.record(draft("taken"));
    expect(told).toHaveBeenCalled();
    expect(workspaceRecords(m.state).map((r) => r.title).slice(0, 2)).toEqual(["taken", "kept"]);
    expect(m.state.local.map((r) => r.title)).toEqual(["taken", "kept"]);
    await m.load();
    expect(m.state.local.map((r) => r.title)).toEqual(["kept"]);
    expect(m.state.events.map((r) => r.title)).toContain("taken");
    expect(workspaceRecords(m.state).filter((r) => r.title === "taken")).toHaveLength(1);
  });

  it.each([
    ["the same title twice is two records", ["a", "a"], ["a"], ["a"]],
    ["a record far from ours in time is another one", ["a"], [], ["a"]],
    ["ours newest first", ["a", "b"], [], ["b", "a"]],
  ] as const)("%s", (_name, mine, service, left) => {
    const now = Date.parse("2026-12-15T12:00:00Z");
    const ours = mine.map((title, i) => localRecord(draft(title), new Date(now + i * 1000)));
    const theirs = service.map((title) => ({ ...localRecord(draft(title), new Date(now)), id: "ws:" + title }));
    if (_name.includes("far")) theirs.push({ ...localRecord(draft("a"), new Date(now - 3_600_000)), id: "ws:old" });
    expect(notCarried(ours, theirs).map((r) => r.title)).toEqual(left);
  });

  it("delivers waiting records in order first and keeps the ones that fail", async () => {
    const acct = accountOf(A);
    const rec = (title: string): PendingRecord => ({ ...draft(title), workspace: "anna-ws", by: A });
    writePending(acct, [rec("a"), rec("fails"), rec("c")]);
    const svc = fakeService(routes({ "POST activity/record/": (r) => ((r.body as PendingRecord).title === "fails" ? "offline" : { body: { ok: true } }) }));
    const { m } = model({ current: sess(A) });
    await m.load();
    expect(svc.of("POST activity/record/").map((r) => (r.body as PendingRecord).title)).toEqual(["a", "fails", "c"]);
    expect(svc.seen[0].path).toBe("activity/record/"); // before anything else of the load
    expect(readPending(acct).map((r) => r.title)).toEqual(["fails"]);
  });

  it("keeps only the newest 100", () => {
    let q: PendingRecord[] = [];
    for (let i = 0; i < PENDING_LIMIT + 1; i++) q = enqueue(q, { ...draft(String(i)), workspace: "w", by: A });
    expect(q).toHaveLength(100);
    expect(q[0].title).toBe("1");
    expect(q[99].title).toBe("100");
  });

  it("keys per account, URL-encoded, anonymous when signed out", () => {
    expect(accountOf("  Anna+X@Norvale.UA ")).toBe("anna%2Bx%40norvale.ua");
    expect(accountOf(null)).toBe("anonymous");
  });
});

describe("helpers", () => {
  it("marks the first build of each module latest", () => {
    expect(markLatest([{ module: "wendra" }, { module: "corvel" }, { module: "wendra" }] as never).map((b) => b.latest)).toEqual([true, true, false]);
  });
  it("chooses the managed workspace, else the first", () => {
    const list = [ws("a", "x@y.ua", "1"), ws("b", "ME@y.ua", "2")];
    expect(chooseActive(list, " me@Y.ua")).toBe("b");
    expect(chooseActive(list, "other@y.ua")).toBe("a");
    expect(chooseActive([], "x")).toBeNull();
  });
});
