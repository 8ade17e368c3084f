import type { Get, Post } from "../workspace/client";
import { deferred } from "../testing/fakeService";
import { ConfigsStore, NO_ACTIVE_WORKSPACE } from "./store";
import { defaultValues } from "../model/settings";

type Handler = (body: unknown, query: Record<string, string>) => unknown | Promise<unknown>;

function setup(routes: Record<string, Handler>) {
  let active: string | null = "ws1";
  let onChange: (() => void) | null = null;
  const calls: { path: string; body?: unknown; query?: Record<string, string> }[] = [];
  const call = async (path: string, body: unknown, query: Record<string, string>) => {
    const h = routes[path];
    if (!h) throw new Error("no route " + path);
    return h(body, query);
  };
  const store = new ConfigsStore({
    // Answers whatever the test's route gives, whatever the path's answer type.
    get: (async (path: string, query: Record<string, string>) => {
      calls.push({ path, query });
      return await call(path, undefined, query);
    }) as Get,
    post: (async (path: string, body: unknown) => {
      calls.push({ path, body });
      return await call(path, body, {});
    }) as Post,
    active: () => active,
    watch: (fn) => {
      onChange = fn;
      return () => (onChange = null);
    },
  });
  return {
    store,
    calls,
    of: (path: string) => calls.filter((c) => c.path === path),
    setActive(ws: string | null) {
      active = ws;
      onChange?.();
    },
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
const names = (s: ConfigsStore) => s.snapshot().list.map((c) => `${c.id}:${c.name}`);

describe("saved configurations", () => {
  it("loads at the first subscription, keeps held-back keys out, and not again for the same workspace", async () => {
    const t = setup({ "configs/": (_b, q) => ({ configs: [{ id: "c1", name: "Night", settings: { "camera.profile": "KURBAS640", "manage.serial": "SN" } }], q }) });
    const stop = t.store.subscribe(() => undefined);
    await tick();
    expect(t.of("configs/")[0].query).toEqual({ workspace: "ws1" });
    expect(names(t.store)).toEqual(["c1:Night"]);
    expect(t.store.settingsOf("c1")).toEqual({ "camera.profile": "KURBAS640" });
    expect(t.store.snapshot().list[0]).toMatchObject({ values: 1, camera: "KURBAS640", usedBy: [] });
    await t.store.load();
    const again = t.store.subscribe(() => undefined);
    await tick();
    expect(t.of("configs/")).toHaveLength(1);
    stop();
    again();
  });

  it("loads again when the active workspace changes, and forgets the list without one", async () => {
    const t = setup({ "configs/": (_b, q) => ({ configs: [{ id: "c-" + q.workspace, name: q.workspace, settings: {} }] }) });
    t.store.subscribe(() => undefined);
    await tick();
    t.setActive("ws2");
    await tick();
    expect(names(t.store)).toEqual(["c-ws2:ws2"]);
    t.setActive(null);
    await tick();
    expect(names(t.store)).toEqual([]);
  });

  it("runs one load at a time and loads again after one asked meanwhile", async () => {
    const first = deferred<unknown>();
    let n = 0;
    const t = setup({ "configs/": () => (n++ === 0 ? first.promise : { configs: [{ id: "c2", name: "Second", settings: {} }] }) });
    const a = t.store.load();
    const b = t.store.load(true);
    expect(t.of("configs/")).toHaveLength(1);
    first.resolve({ configs: [{ id: "c1", name: "First", settings: {} }] });
    await a;
    await b;
    await tick();
    expect(t.of("configs/")).toHaveLength(2);
    expect(names(t.store)).toEqual(["c2:Second"]);
  });

  it("keeps the list when a load fails", async () => {
    let fail = false;
    const t = setup({ "configs/": () => (fail ? Promise.reject(new Error("serverProblem")) : { configs: [{ id: "c1", name: "A", settings: {} }] }) });
    await t.store.load();
    fail = true;
    await t.store.load(true);
    expect(names(t.store)).toEqual(["c1:A"]);
  });

  it("carries page-only fields over to an entry of the same name", async () => {
    let listed = [{ id: "c1", name: "Night", settings: {} }];
    const t = setup({ "configs/": () => ({ configs: listed }), "configs/save/": () => ({ id: "c1", name: "Night" }) });
    await t.store.load();
    await t.store.update("c1", { name: "Night", note: "for the east", source: "DE01DE01", from: "drone", saved: 5, values: 0, camera: "", usedBy: [] }, {});
    listed = [{ id: "c9", name: "Night", settings: {} }, { id: "c2", name: "Other", settings: {} }];
    await t.store.load(true);
    expect(t.store.find("c9")).toMatchObject({ note: "for the east", source: "DE01DE01", from: "drone", saved: 5 });
    expect(t.store.find("c2")?.source).toBeUndefined();
  });

  it("adds at once under a local id; the answer gives its own id and name", async () => {
    const saved = deferred<unknown>();
    const t = setup({ "configs/": () => ({ configs: [] }), "configs/save/": () => saved.promise });
    await t.store.load();
    const p = t.store.add({ name: "Night survey", values: 0, camera: "", usedBy: [], from: "drone", source: "DE01DE01" }, { "camera.profile": "KURBAS640", "manage.uuid": "u" });
    expect(names(t.store)).toEqual(["local-night-survey:Night survey"]);
    expect(t.of("configs/save/")[0].body).toEqual({ workspace: "ws1", id: null, name: "Night survey", settings: { "camera.profile": "KURBAS640" } });
    saved.resolve({ id: "cfg-9", name: "Night survey" });
    await p;
    expect(names(t.store)).toEqual(["cfg-9:Night survey"]);
    expect(t.store.current("local-night-survey")).toBe("cfg-9");
    expect(t.store.find("local-night-survey")?.source).toBe("DE01DE01");
    expect(t.store.settingsOf("cfg-9")).toEqual({ "camera.profile": "KURBAS640" });
  });

  it("makes local ids unique among entries of the same name", async () => {
    // The saves stay on their way, so both entries keep their local ids.
    const never = deferred<unknown>();
    const t = setup({ "configs/": () => ({ configs: [{ id: "c1", name: "A", settings: {} }] }), "configs/save/": () => never.promise });
    await t.store.load();
    const before = t.store.snapshot().list.length;
    void t.store.add({ name: "Twin", values: 0, camera: "", usedBy: [] }, {});
    void t.store.add({ name: "Twin", values: 0, camera: "", usedBy: [] }, {});
    expect(t.store.snapshot().list.slice(before).map((c) => c.id)).toEqual(["local-twin", "local-twin-2"]);
  });

  it.each([
    ["add", (s: ConfigsStore) => s.add({ name: "X", values: 0, camera: "", usedBy: [] }, {})],
    ["update", (s: ConfigsStore) => s.update("c1", { name: "X", values: 0, camera: "", usedBy: [] }, {})],
    ["remove", (s: ConfigsStore) => s.remove("c1")],
  ])("a refused %s reloads the list from the service", async (_name, act) => {
    let answer = [{ id: "c1", name: "A", settings: {} }];
    const t = setup({
      "configs/": () => ({ configs: answer }),
      "configs/save/": () => Promise.reject(new Error("forbidden")),
      "configs/delete/": () => Promise.reject(new Error("noSuchConfig")),
    });
    await t.store.load();
    answer = [{ id: "c1", name: "A", settings: {} }, { id: "c2", name: "Elsewhere", settings: {} }];
    await expect(act(t.store)).rejects.toThrow();
    await tick();
    expect(t.of("configs/")).toHaveLength(2);
    expect(names(t.store)).toEqual(["c1:A", "c2:Elsewhere"]);
  });

  it("updates at once and re-keys when the service answers another id", async () => {
    const t = setup({ "configs/": () => ({ configs: [{ id: "c1", name: "A", settings: {} }] }), "configs/save/": () => ({ id: "c7", name: "B" }) });
    await t.store.load();
    const p = t.store.update("c1", { name: "B", values: 0, camera: "", usedBy: [] }, { "zoom.middle": "2" });
    expect(names(t.store)).toEqual(["c1:B"]);
    expect(t.of("configs/save/")).toHaveLength(0); // sent after the list changed
    await p;
    expect(t.of("configs/save/")[0].body).toMatchObject({ id: "c1", name: "B", settings: { "zoom.middle": "2" } });
    expect(names(t.store)).toEqual(["c7:B"]);
  });

  it("sends the first save's id when an entry is changed before the service answered it", async () => {
    const first = deferred<unknown>();
    let n = 0;
    const t = setup({ "configs/": () => ({ configs: [] }), "configs/save/": () => (n++ === 0 ? first.promise : { id: "cfg-1", name: "Renamed" }) });
    await t.store.load();
    const added = t.store.add({ name: "Draft", values: 0, camera: "", usedBy: [] }, {});
    const updated = t.store.update("local-draft", { name: "Renamed", values: 0, camera: "", usedBy: [] }, {});
    first.resolve({ id: "cfg-1", name: "Draft" });
    await added;
    await updated;
    expect(t.of("configs/save/").map((c) => (c.body as { id: unknown }).id)).toEqual([null, "cfg-1"]);
    expect(names(t.store)).toEqual(["cfg-1:Renamed"]);
  });

  it("removes at once; one removed before its first save answered is deleted by the service's id", async () => {
    const first = deferred<unknown>();
    const t = setup({ "configs/": () => ({ configs: [] }), "configs/save/": () => first.promise, "configs/delete/": () => ({ ok: true }) });
    await t.store.load();
    const added = t.store.add({ name: "Draft", values: 0, camera: "", usedBy: [] }, {});
    const removed = t.store.remove("local-draft");
    expect(names(t.store)).toEqual([]);
    first.resolve({ id: "cfg-3", name: "Draft" });
    await added;
    await removed;
    expect(t.of("configs/delete/")[0].body).toEqual({ id: "cfg-3" });
    expect(names(t.store)).toEqual([]);
  });

  it("keeps an entry whose first save is on its way through a load", async () => {
    const first = deferred<unknown>();
    const t = setup({ "configs/": () => ({ configs: [{ id: "c1", name: "A", settings: {} }] }), "configs/save/": () => first.promise });
    await t.store.load();
    const added = t.store.add({ name: "Draft", values: 0, camera: "", usedBy: [] }, {});
    await t.store.load(true);
    expect(names(t.store)).toEqual(["c1:A", "local-draft:Draft"]);
    first.resolve({ id: "c2", name: "Draft" });
    await added;
    expect(names(t.store)).toEqual(["c1:A", "c2:Draft"]);
  });

  it("refuses to save without an active workspace and changes nothing", async () => {
    const t = setup({ "configs/": () => ({ configs: [] }) });
    await t.store.load();
    expect(t.store.canSave()).toBe(true);
    t.setActive(null);
    expect(t.store.canSave()).toBe(false);
    await expect(t.store.add({ name: "X", values: 0, camera: "", usedBy: [] }, {})).rejects.toThrow(NO_ACTIVE_WORKSPACE);
    await expect(t.store.update("c1", { name: "X", values: 0, camera: "", usedBy: [] }, {})).rejects.toThrow(NO_ACTIVE_WORKSPACE);
    expect(names(t.store)).toEqual([]);
    expect(t.of("configs/save/")).toHaveLength(0);
  });

  it("finds the first configuration equal to a drone's values; one without settings reads as the defaults", async () => {
    const same = { "camera.profile": "KURBAS640" };
    const t = setup({
      "configs/": () => ({ configs: [{ id: "d", name: "Defaults", settings: {} }, { id: "a", name: "First", settings: same }, { id: "b", name: "Second", settings: same }] }),
    });
    await t.store.load();
    expect(t.store.equalTo({ ...same, "manage.serial": "SN-1" })?.name).toBe("First");
    expect(t.store.equalTo(defaultValues())?.name).toBe("Defaults");
    expect(t.store.equalTo({ "camera.profile": "other" })).toBeNull();
  });
});
