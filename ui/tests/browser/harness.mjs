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
  ".mjs": "text/javascript",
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

/** Starts `vuzi-bridge --port 0 --assets dist` with a throwaway data folder (and the service and further options, when given). */
export async function startBridge(bin, { serviceUrl, args: extra = [] } = {}) {
  const dataHome = await mkdtemp(join(tmpdir(), "vuzi-ui-data-"));
  const env = { ...process.env, XDG_DATA_HOME: dataHome };
  delete env.VUZI_BRIDGE_TOKEN;
  const args = ["--port", "0", "--assets", DIST, ...(serviceUrl ? ["--service-url", serviceUrl] : []), ...extra];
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
    // The bridge's data folder ($XDG_DATA_HOME), removed by stop().
    dataHome,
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

/**
 * Starts the workspace service on a free loopback port with a throwaway database, its
 * development outbox and clock. Returns its URL and small helpers for the tests.
 */
export async function startService({ extraArgs = [] } = {}) {
  if (!existsSync(SERVICE_MAIN)) throw new Error("build the workspace service first (service: npm run build)");
  const dir = await mkdtemp(join(tmpdir(), "vuzi-ui-service-"));
  const child = spawn(process.execPath, [SERVICE_MAIN, "--port", "0", "--db", join(dir, "ws.sqlite3"), "--dev-outbox", "--dev-clock", ...extraArgs], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const t = setTimeout(() => child.kill("SIGTERM"), 20_000);
  const first = await lines.next();
  clearTimeout(t);
  const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(first.value ?? "");
  if (!m) throw new Error("service did not start: " + first.value);
  const url = m[1];
  (async () => {
    for await (const _ of lines); // keep the pipe drained
  })();
  const call = async (method, path, body, token) => {
    const res = await fetch(url + path, {
      method,
      headers: { ...(body ? { "Content-Type": "application/json" } : {}), ...(token ? { "X-Vuzi-Token": token } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    return { status: res.status, body: await res.json().catch(() => null) };
  };
  const service = {
    url,
    call,
    /** The newest code mailed to the address. */
    async codeFor(email) {
      const r = await call("GET", "/dev/outbox?email=" + encodeURIComponent(email));
      const withCode = (r.body?.messages ?? []).filter((m) => m.code);
      return withCode.at(-1)?.code ?? null;
    },
    async advance(seconds) {
      return call("POST", "/dev/clock", { advance_s: seconds });
    },
    /** Registers and verifies an account through the API; answers its token. */
    async account(email, password) {
      await call("POST", "/api/v1/auth/register/", { email, password });
      const code = await service.codeFor(email);
      const v = await call("POST", "/api/v1/auth/verify/", { email, code });
      if (!v.body?.token) throw new Error("could not make the account " + email + ": " + JSON.stringify(v.body));
      return v.body.token;
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
  return service;
}

/** The simulated drones' binary, when it has been built. */
export function simBinary() {
  const candidates = [process.env.VUZI_SIM, resolve(DIST, "../../build/bin/vuzi-sim")];
  const bridge = bridgeBinary();
  if (bridge) candidates.push(resolve(bridge, "../vuzi-sim"));
  return candidates.find((p) => p && existsSync(p)) ?? null;
}

/**
 * Puts lab addresses on a veth pair of the namespace the runner made for the browser tests
 * (never anywhere else): `networks` are the desktop's adapter addresses ("10.78.1.1/24"),
 * `hosts` the drones' ("10.78.1.11/24", or "/32" for an address no sweep covers). Answers
 * the function that removes them again.
 */
export async function labNetwork({ networks, hosts }) {
  if (process.env.VUZI_UI_NETNS !== "1") throw new Error("lab addresses only inside the browser tests' own namespace (run.mjs)");
  const { execFileSync } = await import("node:child_process");
  const ip = (...a) => execFileSync("ip", a, { stdio: ["ignore", "ignore", "inherit"] });
  const link = "vzui" + process.pid.toString(36);
  ip("link", "add", link, "type", "veth", "peer", "name", link + "p");
  for (const a of [...networks, ...hosts]) ip("addr", "add", a, "dev", link);
  ip("link", "set", link, "up");
  ip("link", "set", link + "p", "up");
  return () => ip("link", "del", link);
}

/**
 * Starts vuzi-sim with a fleet (an object) and its control on loopback. `control(id, change)`
 * changes a running drone (power, faults), `drone(id)` reads it; `stop()` ends it. With
 * `service`, the drones ask that workspace service for the builds assigned to them.
 */
export async function startSim(bin, fleet, { service } = {}) {
  const dir = await mkdtemp(join(tmpdir(), "vuzi-ui-fleet-"));
  const file = join(dir, "fleet.json");
  const { writeFile } = await import("node:fs/promises");
  await writeFile(file, JSON.stringify(fleet));
  const child = spawn(bin, ["--fleet", file, "--control", "127.0.0.1:0", ...(service ? ["--service", service] : [])], { stdio: ["ignore", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const t = setTimeout(() => child.kill("SIGTERM"), 20_000);
  const first = (await lines.next()).value ?? "";
  const second = (await lines.next()).value ?? "";
  clearTimeout(t);
  if (!first.startsWith("serving") || !second.startsWith("control ")) throw new Error("simulated drones did not start: " + first + " " + second);
  (async () => {
    for await (const _ of lines); // keep the pipe drained
  })();
  const control = second.replace(/^control /, "");
  return {
    async control(id, change) {
      const res = await fetch(control + "/drones/" + encodeURIComponent(id), { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(change) });
      if (!res.ok) throw new Error(`control of ${id}: ${res.status} ${await res.text()}`);
      return res.json();
    },
    /** A drone as the control sees it: `powered`, `down`, `faults`, `install_fail`. */
    async drone(id) {
      const res = await fetch(control + "/drones/" + encodeURIComponent(id));
      if (!res.ok) throw new Error(`control of ${id}: ${res.status} ${await res.text()}`);
      return res.json();
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}
