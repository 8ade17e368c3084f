import { NO_BRIDGE, detectBridge, droneBase, openInThisBrowser, resetBridge } from "./bridge";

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

  it("reaches a drone's camera or page straight in the window, through the relay in a browser", async () => {
    const relayed: unknown[] = [];
    const cases: [string, Parameters<typeof resetBridge>[0], string, number, string | RegExp][] = [
      ["window, IPv4", { kind: "desktop", invoke: () => Promise.reject("unused") }, "10.77.3.11", 8080, "http://10.77.3.11:8080"],
      ["window, IPv6", { kind: "desktop", invoke: () => Promise.reject("unused") }, "fe80::1", 8000, "http://[fe80::1]:8000"],
      [
        "browser",
        { kind: "headless", invoke: () => Promise.reject("unused"), relay: async (...a) => (relayed.push(a), "/relay/abc/") },
        "10.77.3.11",
        8080,
        "/relay/abc",
      ],
      ["browser, refused", { kind: "headless", invoke: () => Promise.reject("unused"), relay: () => Promise.reject("not a drone this bridge has found: 10.9.9.9") }, "10.9.9.9", 8080, /not a drone/],
    ];
    try {
      for (const [what, b, address, port, want] of cases) {
        resetBridge(b);
        if (typeof want === "string") await expect(droneBase(address, port, "camera"), what).resolves.toBe(want);
        else await expect(droneBase(address, port, "camera"), what).rejects.toMatch(want);
      }
      expect(relayed).toEqual([["10.77.3.11", 8080, "camera"]]);
    } finally {
      resetBridge(null);
    }
  });
  it("opens a tab without a hold on the page, and says so when the browser refuses", () => {
    const tab = { opener: {} as unknown };
    const opened: unknown[] = [];
    const win = { open: (...a: unknown[]) => (opened.push(a), tab) } as unknown as Window;
    openInThisBrowser("/relay/abc/", "blocked", win);
    expect(opened).toEqual([["/relay/abc/", "_blank"]]);
    expect(tab.opener).toBeNull();
    const refusing = { open: () => null } as unknown as Window;
    expect(() => openInThisBrowser("/relay/abc/", "the browser blocked the new tab", refusing)).toThrow("the browser blocked the new tab");
  });
});
