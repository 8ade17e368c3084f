import { NO_BRIDGE, detectBridge } from "./bridge";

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
