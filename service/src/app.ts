import Fastify, { type FastifyError, type FastifyInstance } from "fastify";
import type { ErrorAnswer } from "./api.js";
import { Catalogue } from "./catalogue.js";
import { Clock } from "./clock.js";
import { claimRoutes } from "./routes/claims.js";
import type { Deps } from "./context.js";
import { ApiError } from "./errors.js";
import type { Options } from "./options.js";
import { Outbox } from "./outbox.js";
import { RateLimiter } from "./ratelimit.js";
import { authRoutes } from "./routes/auth.js";
import { configRoutes } from "./routes/configs.js";
import { dataRoutes } from "./routes/data.js";
import { devRoutes } from "./routes/dev.js";
import { memberRoutes } from "./routes/members.js";
import { invitePageRoutes } from "./routes/invite-page.js";
import { resetPageRoutes } from "./routes/reset-page.js";
import { workspaceRoutes } from "./routes/workspaces.js";
import type { Store } from "./store/store.js";

export interface Service {
  app: FastifyInstance;
  deps: Deps;
}

/** "http://127.0.0.1:*" matches any port of that host; anything else must match exactly. */
export function originAllowed(origin: string, allowed: readonly string[]): boolean {
  for (const a of allowed) {
    if (a === origin) return true;
    if (a.endsWith(":*")) {
      const base = a.slice(0, -1);
      if (origin.startsWith(base) && /^[0-9]{1,5}$/.test(origin.slice(base.length))) return true;
    }
  }
  return false;
}

export function createService(opts: Options, store: Store, log: (line: string) => void): Service {
  const clock = new Clock();
  let listening = "";
  const deps: Deps = {
    store,
    clock,
    opts,
    outbox: new Outbox(store, opts.outbox, () => clock.now(), log, opts.devOutbox),
    catalogue: new Catalogue(opts.catalogue, log),
    authPerIp: new RateLimiter(store, "auth-ip", opts.authPerIp, 60_000, () => clock.now()),
    authPerAccount: new RateLimiter(store, "auth-account", opts.authPerAccount, 60_000, () => clock.now()),
    dronePerIp: new RateLimiter(store, "drone-ip", opts.dronePerIp, 60_000, () => clock.now()),
    dronePerKey: new RateLimiter(store, "drone", opts.dronePerKey, 60_000, () => clock.now()),
    publicUrl: () => opts.publicUrl ?? listening,
    log,
  };

  const app = Fastify({
    logger: false,
    bodyLimit: opts.bodyLimit,
    trustProxy: opts.trustProxy,
    routerOptions: { ignoreTrailingSlash: true, maxParamLength: 200 },
    return503OnClosing: true,
  });
  app.addHook("onListen", async () => {
    const a = app.server.address();
    if (a && typeof a === "object") listening = `http://${a.family === "IPv6" ? `[${a.address}]` : a.address}:${a.port}`;
  });

  // Only JSON bodies are read. An empty body counts as {} (logout sends none);
  // anything unparsable is the caller's fault, answered 400.
  app.removeAllContentTypeParsers();
  app.addContentTypeParser("application/json", { parseAs: "string" }, (req, body, done) => {
    const text = String(body);
    // Drones sign the body as sent.
    (req as typeof req & { rawBody?: string }).rawBody = text;
    if (text.trim() === "") return done(null, {});
    try {
      done(null, JSON.parse(text));
    } catch {
      done(new ApiError("requestRejected", undefined, "$"), undefined);
    }
  });

  app.addHook("onRequest", async (req, reply) => {
    reply.header("Cache-Control", "no-store").header("X-Content-Type-Options", "nosniff");
    const origin = req.headers.origin;
    // The service's own reset page posts with its own origin. Trusting the Host
    // header instead would let a rebound DNS name pass as same-origin.
    if (origin === undefined || origin === deps.publicUrl()) return;
    if (!originAllowed(origin, opts.allowOrigins)) {
      // Nothing answers a foreign page: no CORS headers, and the request is not run.
      return reply.code(403).send({ error: "forbidden" } satisfies ErrorAnswer);
    }
    reply.header("Access-Control-Allow-Origin", origin).header("Vary", "Origin");
    if (req.method === "OPTIONS") {
      return reply
        .code(204)
        .header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        .header("Access-Control-Allow-Headers", "Content-Type, X-Vuzi-Token")
        .header("Access-Control-Max-Age", "600")
        .send();
    }
  });

  if (!opts.quiet) {
    app.addHook("onResponse", async (req, reply) => {
      // The path only: queries carry e-mails.
      log(`${req.method} ${req.url.split("?")[0]} ${reply.statusCode} ${Math.round(reply.elapsedTime)}ms`);
    });
  }

  app.setErrorHandler((err: FastifyError | ApiError, _req, reply) => {
    if (err instanceof ApiError) {
      const body: ErrorAnswer = err.field === undefined ? { error: err.code } : { error: err.code, field: err.field };
      return reply.code(err.status).send(body);
    }
    const status = typeof err.statusCode === "number" ? err.statusCode : 500;
    if (status >= 400 && status < 500) {
      // Framework refusals: body too large (413), not JSON (415), bad JSON (400).
      return reply.code(status).send({ error: status === 429 ? "tooManyRequests" : "requestRejected" } satisfies ErrorAnswer);
    }
    log(`error: ${err.stack ?? err.message}`);
    return reply.code(500).send({ error: "serverProblem" } satisfies ErrorAnswer);
  });
  app.setNotFoundHandler((_req, reply) => reply.code(404).send({ error: "notFound" } satisfies ErrorAnswer));

  authRoutes(app, deps);
  workspaceRoutes(app, deps);
  memberRoutes(app, deps);
  dataRoutes(app, deps);
  claimRoutes(app, deps);
  configRoutes(app, deps);
  devRoutes(app, deps);
  resetPageRoutes(app);
  invitePageRoutes(app);
  // For a load balancer: the process answers (health), and it can reach its database (ready).
  app.get("/healthz", async () => ({ ok: true }));
  app.get("/readyz", async (_req, reply) => {
    try {
      await store.ping();
      return { ok: true };
    } catch (e) {
      log(`readiness: database unreachable: ${(e as Error).message}`);
      return reply.code(503).send({ error: "serverProblem" } satisfies ErrorAnswer);
    }
  });

  // Expired sessions, reset links and abandoned registrations are swept hourly.
  const sweep = setInterval(() => void store.deleteExpired(clock.now()).catch((e) => log(`sweep: ${e}`)), 3_600_000);
  sweep.unref();
  app.addHook("onClose", async () => {
    clearInterval(sweep);
    await store.close();
  });
  return { app, deps };
}
