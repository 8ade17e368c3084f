// A throwaway PostgreSQL server for the tests and the benchmark: initdb into a
// temporary folder and a postmaster that listens only on a unix socket there.
// PostgreSQL refuses to run as root, so as root both run as the `postgres`
// system user (Debian's postgresql package makes it); the server is told to
// stop when the process that started it dies, so a crashed run leaves none behind.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { chownSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import pg from "pg";

export const PG_BIN = process.env.VUZI_PG_BIN ?? "/usr/lib/postgresql/15/bin";

export interface LocalPostgres {
  /** The folder holding the server's socket. */
  socketDir: string;
  /** A connection URL for database `name` as the superuser. */
  url(name: string): string;
  /** Makes an empty database; answers its URL. */
  createDatabase(name: string): Promise<string>;
  dropDatabase(name: string): Promise<void>;
  stop(): Promise<void>;
}

function asServerUser(): string[] {
  if (process.getuid?.() !== 0) return [];
  return ["setpriv", "--reuid=postgres", "--regid=postgres", "--init-groups", "--pdeathsig=SIGINT", "--"];
}

export function postgresAvailable(): boolean {
  return existsSync(join(PG_BIN, "postgres")) && existsSync(join(PG_BIN, "initdb"));
}

/**
 * Starts a server. `durable: false` (tests) turns off fsync: nothing here must survive a
 * crash of the machine, only of the service processes.
 */
export async function startPostgres(o: { durable?: boolean; maxConnections?: number } = {}): Promise<LocalPostgres> {
  const dir = mkdtempSync(join(tmpdir(), "vuzi-postgres-"));
  const data = join(dir, "data");
  const wrap = asServerUser();
  if (wrap.length > 0) {
    const pw = spawnSync("id", ["-u", "postgres"], { encoding: "utf8" });
    const gw = spawnSync("id", ["-g", "postgres"], { encoding: "utf8" });
    if (pw.status !== 0) throw new Error("running as root needs the postgres system user (Debian's postgresql-15 package)");
    chownSync(dir, Number(pw.stdout.trim()), Number(gw.stdout.trim()));
  }
  const run = (cmd: string, args: string[]) => [...wrap, join(PG_BIN, cmd), ...args];
  const init = run("initdb", ["-D", data, "-U", "postgres", "--auth=trust", "--no-locale", "-E", "UTF8", "--no-sync"]);
  const r = spawnSync(init[0]!, init.slice(1), { encoding: "utf8" });
  if (r.status !== 0) {
    rmSync(dir, { recursive: true, force: true });
    throw new Error(`initdb failed: ${r.stderr || r.error}`);
  }
  const settings = [
    "-c", "listen_addresses=", "-c", `unix_socket_directories=${dir}`,
    "-c", `max_connections=${o.maxConnections ?? 200}`, "-c", "shared_buffers=64MB",
    ...(o.durable ? [] : ["-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off"]),
  ];
  const cmd = run("postgres", ["-D", data, ...settings]);
  const log: string[] = [];
  const proc: ChildProcess = spawn(cmd[0]!, cmd.slice(1), { stdio: ["ignore", "pipe", "pipe"] });
  proc.stdout!.on("data", (b: Buffer) => log.push(b.toString()));
  proc.stderr!.on("data", (b: Buffer) => log.push(b.toString()));
  const exited = new Promise<void>((res) => proc.once("exit", () => res()));

  const url = (name: string) => `postgres://postgres@localhost/${name}?host=${encodeURIComponent(dir)}`;
  const stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill("SIGINT"); // fast shutdown
      await Promise.race([exited, new Promise((res) => setTimeout(res, 10_000))]);
      if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGKILL");
    }
    rmSync(dir, { recursive: true, force: true });
  };
  // Ready once it answers a query.
  const deadline = Date.now() + 30_000;
  for (;;) {
    if (proc.exitCode !== null) {
      await stop();
      throw new Error(`postgres exited: ${log.join("")}`);
    }
    const c = new pg.Client({ connectionString: url("postgres") });
    try {
      await c.connect();
      await c.query("SELECT 1");
      await c.end();
      break;
    } catch {
      await c.end().catch(() => undefined);
      if (Date.now() > deadline) {
        await stop();
        throw new Error(`postgres did not start: ${log.join("")}`);
      }
      await new Promise((res) => setTimeout(res, 100));
    }
  }
  const admin = async (sql: string) => {
    const c = new pg.Client({ connectionString: url("postgres") });
    await c.connect();
    try {
      await c.query(sql);
    } finally {
      await c.end();
    }
  };
  return {
    socketDir: dir,
    url,
    createDatabase: async (name) => {
      await admin(`CREATE DATABASE "${name}"`);
      return url(name);
    },
    dropDatabase: (name) => admin(`DROP DATABASE IF EXISTS "${name}" WITH (FORCE)`),
    stop,
  };
}
