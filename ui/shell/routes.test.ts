import { parseHash, resolveRoute } from "./routes";
import { bellAlerts, searchDrones } from "./data";
import { activityDate, sampleDrones, type ActivityRecord } from "./sample";
import { NO_BRIDGE, detectBridge } from "./bridge";

describe("routes", () => {
  it.each([
    ["/overview", true, { kind: "page", path: "/overview" }],
    ["/settings", true, { kind: "page", path: "/settings" }],
    ["/map", false, { kind: "redirect", to: "/login" }],
    ["/login", false, { kind: "page", path: "/login" }],
    ["/legal/terms", true, { kind: "page", path: "/legal/terms" }],
    ["/starlink", true, { kind: "redirect", to: "/overview" }],
    ["/drones", false, { kind: "redirect", to: "/overview" }],
    ["/", true, { kind: "redirect", to: "/overview" }],
    ["/nowhere", true, { kind: "redirect", to: "/overview" }],
  ])("%s signedIn=%s", (path, signedIn, want) => {
    expect(resolveRoute(path, signedIn)).toEqual(want);
  });

  it.each([
    ["", "/", ""],
    ["#/overview?drone=7", "/overview", "7"],
    ["#overview/", "/overview", ""],
    ["#/activity?tab=notifications", "/activity", ""],
  ])("parses %s", (hash, path, drone) => {
    const l = parseHash(hash);
    expect(l.path).toBe(path);
    expect(l.query.get("drone") ?? "").toBe(drone);
  });
});

describe("global search", () => {
  const drones = sampleDrones();
  it.each([
    ["", 0],
    ["   ", 0],
    ["ridge", 1], // user-given name
    ["KESTREL", 0], // generated name is hidden behind the user's name
    ["osprey", 1], // generated name shown when there is no user name
    ["bravo", 3], // group
    ["sector 7", 2], // sector
    ["a", 8], // at most 8
  ])("%j finds %d", (q, n) => {
    expect(searchDrones(drones, q)).toHaveLength(n);
  });
  it("matches short ids and serials in any case", () => {
    const d = drones[4];
    expect(searchDrones(drones, d.shortId.toLowerCase()).map((x) => x.id)).toContain(d.id);
    expect(searchDrones(drones, d.serial.toUpperCase()).map((x) => x.id)).toContain(d.id);
  });
});

describe("bell alerts", () => {
  const now = new Date(2026, 11, 15, 12, 0);
  const today = activityDate(now);
  const rec = (id: string, level: ActivityRecord["level"], date = today, notice = false): ActivityRecord => ({
    id, kind: "device", level, title: id, detail: "", tags: [], time: "10:00", date, notice, at: 0,
  });
  const list = [rec("i", "info"), rec("ok", "ok"), rec("c", "crit"), rec("w", "warn"), rec("old", "crit", "Dec 14, 2026"), rec("n", "crit", today, true)];
  it.each([
    ["all", ["c", "w", "i"]],
    ["critical", ["c"]],
    ["none", []],
  ] as const)("%s", (level, ids) => {
    expect(bellAlerts(list, level, now).map((a) => a.id)).toEqual(ids);
  });
  it("shows at most 8", () => {
    const many = Array.from({ length: 12 }, (_, i) => rec(`w${i}`, "warn"));
    expect(bellAlerts(many, "all", now)).toHaveLength(8);
  });
});

describe("bridge", () => {
  afterEach(() => {
    delete window.__VUZI__;
    document.head.innerHTML = "";
  });
  it("rejects every call in sample mode", async () => {
    const b = detectBridge();
    expect(b.kind).toBe("none");
    await expect(b.invoke("app_info")).rejects.toBe(NO_BRIDGE);
  });
  it("uses the desktop window's bridge and passes events", async () => {
    const seen: unknown[] = [];
    window.__VUZI__ = {
      desktop: true,
      invoke: (cmd, args, on) => {
        on?.({ event: "Started" });
        return cmd === "app_info" ? Promise.resolve({ args }) : Promise.reject(new Error("no such command"));
      },
    };
    const b = detectBridge();
    expect(b.kind).toBe("desktop");
    await expect(b.invoke("app_info", { a: 1 }, (e) => seen.push(e))).resolves.toEqual({ args: { a: 1 } });
    expect(seen).toHaveLength(1);
    await expect(b.invoke("x")).rejects.toBe("no such command");
  });
  it("posts to the headless bridge with its token", async () => {
    document.head.innerHTML = '<meta name="vuzi-bridge-token" content="tok123">';
    const fetches: [string, RequestInit][] = [];
    const win = Object.create(window) as Window;
    (win as { fetch: typeof fetch }).fetch = (async (url: string, init: RequestInit) => {
      fetches.push([url, init]);
      const body = url.endsWith("/app_info") ? { ok: { name: "NORVALE Vuzi" } } : { error: "unknown command: nope" };
      return new Response(JSON.stringify(body), { status: 200 });
    }) as typeof fetch;
    const b = detectBridge(win, document);
    expect(b.kind).toBe("headless");
    await expect(b.invoke("app_info")).resolves.toEqual({ name: "NORVALE Vuzi" });
    await expect(b.invoke("nope", { x: 1 })).rejects.toBe("unknown command: nope");
    expect(fetches[0][0]).toBe("/invoke/app_info");
    expect((fetches[0][1].headers as Record<string, string>)["X-Vuzi-Bridge"]).toBe("tok123");
    expect(fetches[1][1].body).toBe('{"x":1}');
  });
});
