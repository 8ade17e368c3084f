// Starts the real service (dist/main.js) on loopback with a fresh database and
// talks to it over HTTP, as the page does. The database is of the store the
// run names in VUZI_TEST_STORE (one of STORES; the test command runs the suite
// once for each), SQLite when unset.
import { spawn, type ChildProcess } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import Database from "better-sqlite3";
import pg from "pg";
import type { OutboxAnswer, VerifyAnswer } from "../api.js";

const here = dirname(fileURLToPath(import.meta.url));
export const MAIN = resolve(here, "..", "main.js");
export const SAMPLE_CATALOGUE = resolve(here, "..", "..", "catalogue", "builds.json");

/** Every store the API suite runs against. */
export const STORES = ["sqlite", "postgres"] as const;
export type StoreKind = (typeof STORES)[number];
export const STORE: StoreKind = (process.env.VUZI_TEST_STORE as StoreKind | undefined) ?? "sqlite";
/** The socket folder of the PostgreSQL server the test command started. */
const PG_SOCKET = process.env.VUZI_TEST_PG_SOCKET;

export function postgresUrl(name: string): string {
  if (!PG_SOCKET) throw new Error("no PostgreSQL server: run the suite with npm test");
  return `postgres://postgres@localhost/${name}?host=${encodeURIComponent(PG_SOCKET)}`;
}

type Row = Record<string, unknown>;

/** A fresh database of the run's store, and how to reach it from outside the service. */
export interface TestDatabase {
  kind: StoreKind;
  /** The service's options that open it. */
  args: string[];
  /** Runs one query on it (for checks on what is stored); SQL in the store's own dialect. */
  query(sql: string): Promise<Row[]>;
  /** Runs a script of several statements (a fixture), making the database when it is not there yet. */
  exec(script: string): Promise<void>;
  drop(): Promise<void>;
}

async function pgQuery(url: string, sql: string): Promise<Row[]> {
  const c = new pg.Client({ connectionString: url });
  await c.connect();
  try {
    return (await c.query(sql)).rows as Row[];
  } finally {
    await c.end();
  }
}

export async function newDatabase(dir: string, kind: StoreKind = STORE): Promise<TestDatabase> {
  if (kind === "sqlite") {
    const file = join(dir, "workspace.sqlite3");
    return {
      kind, args: ["--db", file],
      query: async (sql) => {
        const db = new Database(file, { fileMustExist: true });
        db.pragma("busy_timeout = 5000");
        try {
          const st = db.prepare(sql);
          if (st.reader) return st.all() as Row[];
          st.run();
          return [];
        } finally {
          db.close();
        }
      },
      exec: async (script) => {
        const db = new Database(file);
        try {
          db.exec(script);
        } finally {
          db.close();
        }
      },
      drop: async () => undefined,
    };
  }
  const name = `vuzi_test_${randomBytes(6).toString("hex")}`;
  await pgQuery(postgresUrl("postgres"), `CREATE DATABASE ${name}`);
  const url = postgresUrl(name);
  return {
    kind, args: ["--database", url],
    query: (sql) => pgQuery(url, sql),
    exec: async (script) => void (await pgQuery(url, script)),
    drop: async () => void (await pgQuery(postgresUrl("postgres"), `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`)),
  };
}

export interface Answer<T = any> {
  status: number;
  body: T;
  headers: Headers;
}

export interface CallOptions {
  token?: string;
  body?: unknown;
  /** Sent as is instead of JSON. */
  raw?: string;
  contentType?: string;
  query?: Record<string, string>;
  headers?: Record<string, string>;
}

export class Running {
  constructor(
    readonly base: string,
    private readonly proc: ChildProcess,
    readonly dir: string,
    readonly output: string[],
    readonly database: TestDatabase,
    /** Whether stopping this one drops the database (false for a second service on it). */
    private readonly ownsDatabase: boolean,
  ) {}

  async call<T = any>(method: string, path: string, o: CallOptions = {}): Promise<Answer<T>> {
    const url = new URL(path.startsWith("/") ? path : `/api/v1/${path}`, this.base);
    for (const [k, v] of Object.entries(o.query ?? {})) url.searchParams.set(k, v);
    const headers: Record<string, string> = { ...(o.headers ?? {}) };
    if (o.token !== undefined) headers["X-Vuzi-Token"] = o.token;
    let body: string | undefined;
    if (o.raw !== undefined) body = o.raw;
    else if (o.body !== undefined) body = JSON.stringify(o.body);
    if (body !== undefined) headers["Content-Type"] = o.contentType ?? "application/json";
    const r = await fetch(url, { method, headers, body });
    const text = await r.text();
    let parsed: unknown = text;
    try {
      parsed = text === "" ? null : JSON.parse(text);
    } catch {
      /* not JSON: keep the text */
    }
    return { status: r.status, body: parsed as T, headers: r.headers };
  }

  get<T = any>(path: string, token: string | undefined, query: Record<string, string> = {}): Promise<Answer<T>> {
    return this.call<T>("GET", path, { token, query });
  }

  post<T = any>(path: string, token: string | undefined, body: unknown = {}): Promise<Answer<T>> {
    return this.call<T>("POST", path, { token, body });
  }

  async outbox(email: string): Promise<OutboxAnswer["messages"]> {
    const r = await this.get<OutboxAnswer>("/dev/outbox", undefined, { email });
    if (r.status !== 200) throw new Error(`outbox answered ${r.status}`);
    return r.body.messages;
  }

  async lastCode(email: string): Promise<string> {
    const m = (await this.outbox(email)).filter((x) => x.kind === "verification").at(-1);
    if (!m?.code) throw new Error(`no code sent to ${email}`);
    return m.code;
  }

  async advance(seconds: number): Promise<void> {
    const r = await this.post("/dev/clock", undefined, { advance_s: seconds });
    if (r.status !== 200) throw new Error(`clock answered ${r.status}`);
  }

  /** Registers and verifies an account; answers its token. */
  async signUp(email: string, password = "Correct-horse-9"): Promise<string> {
    const r = await this.post("auth/register/", undefined, { email, password });
    if (r.status !== 200) throw new Error(`register ${email}: ${r.status} ${JSON.stringify(r.body)}`);
    const v = await this.post<VerifyAnswer>("auth/verify/", undefined, { email, code: await this.lastCode(email) });
    if (v.status !== 200) throw new Error(`verify ${email}: ${v.status} ${JSON.stringify(v.body)}`);
    return v.body.token;
  }

  async personalCode(token: string): Promise<string> {
    const r = await this.get("workspaces/", token);
    return r.body.workspaces.find((w: { personal: boolean }) => w.personal).code;
  }

  /** Ends the process at once, as a crash or an out-of-memory kill would. */
  async kill(): Promise<void> {
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      const exited = new Promise((res) => this.proc.once("exit", res));
      this.proc.kill("SIGKILL");
      await exited;
    }
  }

  async stop(): Promise<void> {
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      const exited = new Promise((res) => this.proc.once("exit", res));
      this.proc.kill("SIGTERM");
      await exited;
    }
    if (this.ownsDatabase) {
      await this.database.drop();
      rmSync(this.dir, { recursive: true, force: true });
    }
  }
}

/**
 * Starts dist/main.js on 127.0.0.1, any free port, with the development outbox and clock, on a
 * fresh database of the run's store, or on the database of `share` (a second service on it).
 */
export async function start(extra: string[] = [], o: { defaults?: boolean; share?: Running; database?: TestDatabase } = {}): Promise<Running> {
  const dir = o.share?.dir ?? mkdtempSync(join(tmpdir(), "vuzi-service-test-"));
  const database = o.share?.database ?? o.database ?? (await newDatabase(dir, o.defaults ? "sqlite" : STORE));
  // With `defaults` the service chooses its own paths, under a data folder inside the test's directory.
  const args = o.defaults
    ? [MAIN, "--port", "0", ...extra]
    : [
      MAIN, "--host", "127.0.0.1", "--port", "0", ...database.args,
      "--catalogue", SAMPLE_CATALOGUE, "--dev-outbox", "--dev-clock", "--auth-rate-ip", "100000", ...extra,
    ];
  const env = { ...process.env, XDG_DATA_HOME: join(dir, "data") };
  const proc = spawn(process.execPath, args, { stdio: ["ignore", "pipe", "pipe"], env });
  const output: string[] = [];
  proc.stderr!.on("data", (b: Buffer) => output.push(b.toString()));
  const lines = createInterface({ input: proc.stdout! });
  const first = await new Promise<string>((res, rej) => {
    const t = setTimeout(() => rej(new Error(`service did not start: ${output.join("")}`)), 15_000);
    lines.once("line", (l) => {
      clearTimeout(t);
      res(l);
    });
    proc.once("exit", (code) => rej(new Error(`service exited with ${code}: ${output.join("")}`)));
  }).catch((e: unknown) => {
    // A service that did not come up leaves no process and no folder behind.
    proc.kill("SIGKILL");
    if (!o.share) rmSync(dir, { recursive: true, force: true });
    throw e;
  });
  lines.on("line", (l) => output.push(l));
  const m = /^listening on (http:\/\/127\.0\.0\.1:[0-9]+)$/.exec(first);
  if (!m) throw new Error(`unexpected first line: ${first}`);
  return new Running(m[1]!, proc, dir, output, database, o.share === undefined);
}
