import { NO_BRIDGE, bridge, invoke, resetBridge } from "../lib/bridge";
import type { CommandName } from "../lib/contract";
import { SAMPLE_BUILDS, SAMPLE_CONFIGS, SAMPLE_MEMBERS, SAMPLE_OPERATION_FAILURE, SAMPLE_WORKSPACES, sampleActivity, sampleFleet } from "../model/sample";
import { pinSession, readSession, signOut } from "../workspace/session";
import { ConfigsStore } from "../config/store";
import { InstallJob } from "../install/job";
import { refreshAreas, offlineAreas } from "../map/offline/store";
import { OFFLINE, ServiceError, get, post, serviceHoldsClaims, setTransport } from "../workspace/client";
import { DroneNames } from "../workspace/names";
import { Notifications } from "../workspace/notifications";
import { WorkspaceModel } from "../workspace/state";
import { PORTAL_LOGIN, sampleBridge, sampleInvoke } from "./invoke";
import { sampleTransport } from "./service";
import { SAMPLE_SESSION, runOnSamples } from "./start";

const NOW = new Date("2026-12-14T10:00:00Z");
const flush = () => new Promise((r) => setTimeout(r, 0));

function fakeWindow() {
  const opened: [string, string, string][] = [];
  const win = { open: (url: string, target: string, features: string) => (opened.push([url, target, features]), null) } as unknown as Window;
  return { win, opened };
}

describe("the sample backend's commands", () => {
  it.each(["format_disk", "", "toString", "__proto__", "LIST_DRONES"])("refuses %j as the backend refuses a command it does not have", async (cmd) => {
    await expect(sampleInvoke(fakeWindow().win)(cmd as CommandName, {} as never)).rejects.toBe(`unknown command: ${cmd}`);
  });

  it.each(["install_progress", "offline_areas", "app_info", "write_settings", "window_close", "updater_check"] as CommandName[])(
    "answers %s as a page without a bridge always did: there is none",
    async (cmd) => {
      await expect(sampleInvoke(fakeWindow().win)(cmd, {} as never)).rejects.toBe(NO_BRIDGE);
    },
  );

  it("fails every operation on every drone: there is no backend to carry it out", async () => {
    const inv = sampleInvoke(fakeWindow().win);
    for (const op of ["reboot", "sdLock", "passwordSet"] as const) {
      expect(await inv("run_op", { op, address: "192.168.10.21", arg: null, ttlMin: null })).toEqual({ kind: "failed", detail: SAMPLE_OPERATION_FAILURE });
    }
  });

  it("opens module pages and the flight-records portal in a new tab of this browser", async () => {
    const { win, opened } = fakeWindow();
    const inv = sampleInvoke(win);
    expect(await inv("open_module", { address: "192.168.10.21", port: 8080 })).toBe("http://192.168.10.21:8080");
    expect(await inv("open_module", { address: "fd00::7", port: 80 })).toBe("http://[fd00::7]:80");
    expect(await inv("open_flight_records", { clientId: "a".repeat(32) })).toBe(PORTAL_LOGIN);
    expect(opened).toEqual([
      ["http://192.168.10.21:8080", "_blank", "noopener"],
      ["http://[fd00::7]:80", "_blank", "noopener"],
      [PORTAL_LOGIN, "_blank", "noopener,noreferrer"],
    ]);
  });

  it("is a bridge without a window or a headless bridge behind it", async () => {
    const b = sampleBridge(fakeWindow().win);
    expect(b.kind).toBe("none");
    expect(b.relay).toBeUndefined();
    await expect(b.invoke("list_drones_x")).rejects.toBe("unknown command: list_drones_x");
  });
});

describe("the sample workspace service", () => {
  const fetchSpy = vi.fn(() => Promise.reject(new Error("left the page")));
  beforeEach(() => {
    localStorage.clear();
    vi.stubGlobal("fetch", fetchSpy);
    setTransport(sampleTransport(NOW));
  });
  afterEach(() => {
    setTransport(null);
    vi.unstubAllGlobals();
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  const model = () => new WorkspaceModel({ session: () => SAMPLE_SESSION, signedOutByService: () => expect.fail("signed out") });

  it("gives the sample workspaces: the team's members, its builds with the latest marked, its activity", async () => {
    const m = model();
    await m.load();
    const s = m.state;
    expect(s.state).toBe("ready");
    expect(s.unreachable).toBeNull();
    expect(s.active).toBe(SAMPLE_WORKSPACES[0].code);
    expect(s.workspaces.map((w) => w.code).sort()).toEqual(SAMPLE_WORKSPACES.map((w) => w.code).sort());
    expect(s.members).toEqual(SAMPLE_MEMBERS);
    expect(s.invitations).toHaveLength(1);
    expect(s.builds.map((b) => [b.name, b.latest])).toEqual(SAMPLE_BUILDS.map((b, i) => [b.name, i < 2]));
    expect(s.installed).toEqual({});
    const expected = sampleActivity(NOW);
    expect(s.events.map((e) => [e.title, e.detail, e.kind, e.level, e.time, e.date, e.at])).toEqual(expected.map((e) => [e.title, e.detail, e.kind, e.level, e.time, e.date, e.at]));
    expect(m.policy.get()).toEqual({ workspace: s.active, overrides: {}, myRole: "Owner", owner: SAMPLE_MEMBERS[0].email, loaded: true });

    await m.setActive("personal-olena");
    expect(m.state.members).toEqual(SAMPLE_MEMBERS.slice(0, 1));
    expect(m.state.invitations).toEqual([]);
    expect(m.policy.get().myRole).toBe("Owner");
    m.dispose();
  });

  it("keeps the activity recorded on the page, in its workspace", async () => {
    const m = model();
    await m.load();
    await m.record({ kind: "device", level: "warn", title: "Reboot failed on Falcon-112", detail: "no Dazo Voza", tags: ["Falcon-112"] });
    await m.load();
    expect(m.state.events.find((e) => e.title === "Reboot failed on Falcon-112")).toMatchObject({ detail: "no Dazo Voza", kind: "device", level: "warn" });
    expect(m.state.local).toEqual([]);
    await m.setActive("personal-olena");
    expect(m.state.events.some((e) => e.title === "Reboot failed on Falcon-112")).toBe(false);
    m.dispose();
  });

  it("fails a request it holds nothing for as a service out of reach, as sample mode always showed", async () => {
    const m = model();
    await m.load();
    await expect(m.create("Depot")).rejects.toMatchObject({ message: OFFLINE, status: 0 });
    // @ts-expect-error a path the route map does not hold
    await expect(get("no/such/route/")).rejects.toBeInstanceOf(ServiceError);
    await expect(post("auth/login/", { email: "x@y.z", password: "p" })).rejects.toMatchObject({ message: OFFLINE });
    m.dispose();
  });

  it("names the sample drones and keeps a new name for the page's life", async () => {
    const { names } = sampleFleet();
    const first = new DroneNames();
    first.start();
    await flush();
    expect(first.store.get()).toEqual(names);
    const key = sampleFleet().drones[1].uuid;
    first.set(key, "  Depot Two ");
    await flush();
    const second = new DroneNames();
    second.start();
    await flush();
    expect(second.store.get()[key]).toBe("Depot Two");
    second.set(key, "");
    await flush();
    const third = new DroneNames();
    third.start();
    await flush();
    expect(third.store.get()).toEqual(names);
  });

  it("has the sample notifications and remembers which were read", async () => {
    pinSession(SAMPLE_SESSION);
    const n = new Notifications();
    const stop = n.subscribe(() => undefined);
    await flush();
    const list = n.store.get();
    expect(list.map((x) => [x.id, x.read])).toEqual([
      ["n1", false],
      ["n2", true],
    ]);
    n.markRead(["n1"]);
    await flush();
    await n.refresh();
    expect(n.store.get().every((x) => x.read)).toBe(true);
    stop();
    pinSession(null);
  });

  it("keeps saved configurations: one list for every workspace, changes kept for the page's life", async () => {
    let active = "ws1";
    let changed: () => void = () => undefined;
    const store = new ConfigsStore({
      get,
      post,
      active: () => active,
      watch: (fn) => ((changed = fn), () => undefined),
    });
    await store.load();
    expect(store.snapshot().list.map((c) => c.name)).toEqual(SAMPLE_CONFIGS.map((c) => c.name));
    const added = await store.add({ name: "Dusk run", values: 0, camera: "", usedBy: [] }, { "zoom.middle": "2" });
    expect(added.id).not.toMatch(/^local-/);
    await store.update(added.id, { name: "Dusk run 2", values: 0, camera: "", usedBy: [] }, { "zoom.middle": "3" });
    active = "ws2";
    changed();
    await store.load(true);
    expect(store.snapshot().list.map((c) => c.name)).toEqual([...SAMPLE_CONFIGS.map((c) => c.name), "Dusk run 2"]);
    expect(store.settingsOf(added.id)).toEqual({ "zoom.middle": "3" });
    await store.remove(added.id);
    await store.load(true);
    expect(store.snapshot().list.map((c) => c.name)).toEqual(SAMPLE_CONFIGS.map((c) => c.name));
    await expect(post("configs/delete/", { id: added.id })).rejects.toMatchObject({ message: "noSuchConfig" });
  });

  it("keeps no claims and assigns no builds, so an install fails at once", async () => {
    expect(serviceHoldsClaims()).toBe(false);
    const calls: string[] = [];
    const job = new InstallJob({
      invoke: ((cmd: string) => (calls.push(cmd), Promise.reject(NO_BRIDGE))) as never,
      now: () => 0,
      every: () => () => undefined,
      assign: async (hkey, build) => void (await post("builds/assign/", { workspace: "ws1", hkey, build })),
      reload: () => undefined,
    });
    job.start({ build: SAMPLE_BUILDS[0].name, config: null, settings: null, drones: [{ id: "D1", uuid: "a".repeat(32), name: "Falcon-112", address: "192.168.10.21" }] });
    await flush();
    expect(job.snapshot().rows.map((r) => [r.id, r.stage, r.note])).toEqual([["D1", "failed", SAMPLE_OPERATION_FAILURE]]);
    expect(calls.filter((c) => c !== "install_progress")).toEqual([]);
    job.dispose();
  });

  it("takes the sign-out of the sample session", async () => {
    await expect(post("auth/logout/")).resolves.toEqual({ ok: true });
  });
});

describe("starting on samples", () => {
  afterEach(() => {
    pinSession(null);
    setTransport(null);
    resetBridge(null);
  });

  it("puts the sample backend, service and session in place; signing out keeps the sample session", async () => {
    expect(serviceHoldsClaims()).toBe(true);
    runOnSamples(fakeWindow().win);
    expect(bridge().kind).toBe("none");
    expect(await invoke("run_op", { op: "reboot", address: "192.168.10.21" })).toEqual({ kind: "failed", detail: SAMPLE_OPERATION_FAILURE });
    expect(serviceHoldsClaims()).toBe(false);
    expect(readSession()).toEqual(SAMPLE_SESSION);
    signOut();
    expect(readSession()).toEqual(SAMPLE_SESSION);
  });

  it("offers no area saves: the backend says there is none", async () => {
    runOnSamples(fakeWindow().win);
    await refreshAreas();
    expect(offlineAreas.get()).toMatchObject({ loaded: true, areas: [], noBackend: true });
    resetBridge({ kind: "headless", invoke: () => Promise.reject("disk full") });
    await refreshAreas();
    expect(offlineAreas.get().noBackend).toBe(false);
  });
});
