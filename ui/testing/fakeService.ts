// A workspace service in memory for the stores' tests: answers by path, records every request.

import { setTransport } from "../workspace/client";

export interface Seen {
  method: string;
  path: string;
  query: URLSearchParams;
  body: unknown;
  token: string | null;
}

export type Answer = { status?: number; body?: unknown } | "offline";
export type Route = (req: Seen) => Answer | Promise<Answer>;

export function fakeService(routes: Record<string, Route>, token: () => string | null = () => "tok") {
  const seen: Seen[] = [];
  setTransport({
    base: () => "http://svc",
    token,
    fetch: (async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = new URL(String(input));
      const path = url.pathname.replace(/^\/api\/v1\//, "");
      const headers = (init?.headers ?? {}) as Record<string, string>;
      const req: Seen = {
        method: init?.method ?? "GET",
        path,
        query: url.searchParams,
        body: init?.body ? JSON.parse(String(init.body)) : undefined,
        token: headers["X-Vuzi-Token"] ?? null,
      };
      seen.push(req);
      const route = routes[`${req.method} ${path}`];
      const answer: Answer = route ? await route(req) : { status: 404, body: { error: "notFound" } };
      if (answer === "offline") throw new TypeError("Failed to fetch");
      return new Response(JSON.stringify(answer.body ?? { ok: true }), { status: answer.status ?? 200 });
    }) as typeof fetch,
  });
  return { seen, of: (key: string) => seen.filter((s) => `${s.method} ${s.path}` === key) };
}

/** A promise and the functions that settle it. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}
