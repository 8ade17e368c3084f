// Browser test helpers: Debian's Chromium through playwright-core, and a static
// server for the built page when no headless bridge is given.
import { chromium } from "playwright-core";
import { createServer } from "node:http";
import { readFile, mkdtemp, rm } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import { tmpdir } from "node:os";

export const DIST = resolve(new URL("../../dist", import.meta.url).pathname);

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".svg": "image/svg+xml",
  ".json": "application/json",
};

/** Serves dist/ on a free loopback port (sample mode: no bridge token in the page). */
export async function serveDist(root = DIST) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://x");
    let path = decodeURIComponent(url.pathname);
    if (path.endsWith("/")) path += "index.html";
    const file = normalize(join(root, path));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end("not found");
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** A fresh Chromium with its own profile folder. */
export async function launch(opts = {}) {
  const dir = await mkdtemp(join(tmpdir(), "vuzi-ui-chromium-"));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
    ...opts,
  });
  return {
    ctx,
    close: async () => {
      await ctx.close();
      await rm(dir, { recursive: true, force: true });
    },
  };
}

import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createInterface } from "node:readline";

/** The headless bridge binary, when it has been built. */
export function bridgeBinary() {
  const candidates = [process.env.VUZI_BRIDGE, resolve(DIST, "../../build/bin/vuzi-bridge"), resolve(DIST, "../../build/tools/bridge/vuzi-bridge")];
  return candidates.find((p) => p && existsSync(p)) ?? null;
}

/**
 * Starts `vuzi-bridge --port 0 --assets dist` with a throwaway data folder; with
 * `serviceUrl` the page it serves talks to that workspace service.
 */
export async function startBridge(bin, { serviceUrl } = {}) {
  const dataHome = await mkdtemp(join(tmpdir(), "vuzi-ui-data-"));
  const env = { ...process.env, XDG_DATA_HOME: dataHome };
  delete env.VUZI_BRIDGE_TOKEN;
  const args = ["--port", "0", "--assets", DIST, ...(serviceUrl ? ["--service-url", serviceUrl] : [])];
  const child = spawn(bin, args, { stdio: ["ignore", "pipe", "inherit"], env });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const t = setTimeout(() => child.kill("SIGTERM"), 10_000);
    try {
      const r = await lines.next();
      if (r.done) throw new Error("bridge exited");
      return r.value;
    } finally {
      clearTimeout(t);
    }
  };
  const first = await next();
  const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first);
  if (!m) throw new Error("bridge did not start: " + first);
  const token = (await next()).replace(/^token /, "");
  return {
    url: m[1] + "/",
    token,
    stop: async () => {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
      }
      await rm(dataHome, { recursive: true, force: true });
    },
  };
}

export const SESSION = JSON.stringify({ email: "iryna_bondar@norvale.example", org: "Personal Workspace", role: "Operator", expiresAt: null });

export const SERVICE_MAIN = resolve(DIST, "../../service/dist/main.js");
const SERVICE_CATALOGUE = resolve(DIST, "../../service/catalogue/builds.json");

/**
 * Starts the real workspace service (service/dist, built with `npm run build` there) on a
 * free loopback port with a fresh database, the development outbox and the development
 * clock. `account(email, password)` makes a verified account and answers its token;
 * `call(method, path, body, token)` answers {status, body}; `advance(seconds)` moves the
 * service's clock forward.
 */
export async function startService() {
  if (!existsSync(SERVICE_MAIN)) throw new Error("build the workspace service first (cd service && npm run build)");
  const dir = await mkdtemp(join(tmpdir(), "vuzi-ui-service-"));
  const child = spawn(
    process.execPath,
    [SERVICE_MAIN, "--host", "127.0.0.1", "--port", "0", "--db", join(dir, "workspace.sqlite3"), "--catalogue", SERVICE_CATALOGUE, "--dev-outbox", "--dev-clock", "--auth-rate-ip", "100000", "--auth-rate-account", "1000"],
    { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, XDG_DATA_HOME: join(dir, "data") } },
  );
  const errors = [];
  child.stderr.on("data", (b) => errors.push(b.toString()));
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((res, rej) => {
    const t = setTimeout(() => rej(new Error("service did not start: " + errors.join(""))), 15_000);
    lines.once("line", (l) => {
      clearTimeout(t);
      res(l);
    });
    child.once("exit", (code) => rej(new Error(`service exited with ${code}: ${errors.join("")}`)));
  });
  lines.on("line", () => undefined);
  const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first);
  if (!m) throw new Error("service did not start: " + first);
  const url = m[1];

  const call = async (method, path, body, token) => {
    const target = new URL(path.startsWith("/") ? path : "/api/v1/" + path, url);
    const headers = {};
    if (token) headers["X-Vuzi-Token"] = token;
    if (body !== undefined && method !== "GET") headers["Content-Type"] = "application/json";
    if (body !== undefined && method === "GET") for (const [k, v] of Object.entries(body)) target.searchParams.set(k, String(v));
    const r = await fetch(target, { method, headers, body: body !== undefined && method !== "GET" ? JSON.stringify(body) : undefined });
    const text = await r.text();
    let parsed = text;
    try {
      parsed = text ? JSON.parse(text) : null;
    } catch {
      /* not JSON: keep the text */
    }
    return { status: r.status, body: parsed };
  };
  const must = async (method, path, body, token) => {
    const r = await call(method, path, body, token);
    if (r.status !== 200) throw new Error(`${method} ${path}: ${r.status} ${JSON.stringify(r.body)}`);
    return r.body;
  };

  return {
    url,
    call,
    async account(email, password = "Correct-horse-9") {
      await must("POST", "auth/register/", { email, password });
      const outbox = await must("GET", "/dev/outbox", { email });
      const code = outbox.messages.filter((x) => x.kind === "verification").at(-1)?.code;
      if (!code) throw new Error("no code sent to " + email);
      return (await must("POST", "auth/verify/", { email, code })).token;
    },
    async advance(seconds) {
      await must("POST", "/dev/clock", { advance_s: seconds });
    },
    stop: async () => {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}
