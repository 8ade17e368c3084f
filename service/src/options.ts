import { homedir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export interface Options {
  host: string;
  port: number;
  db: string;
  /** A PostgreSQL server's URL; when set, the service keeps its data there instead of in `db`. */
  databaseUrl: string | null;
  /** The operator's build list; seeded from the shipped sample when missing. */
  catalogue: string;
  outbox: string | null;
  devOutbox: boolean;
  devClock: boolean;
  /** Allowed page origins; a trailing ":*" allows any port. */
  allowOrigins: string[];
  /** Base URL printed in e-mailed links; defaults to the listening address. */
  publicUrl: string | null;
  recordsPortal: string | null;
  trustProxy: boolean;
  bodyLimit: number;
  /** Sign-in and code requests per minute, per client address and per account. */
  authPerIp: number;
  authPerAccount: number;
  /** Drone requests per minute, per client address and per (proven) drone. */
  dronePerIp: number;
  dronePerKey: number;
  /** Days a sign-in lasts without use. */
  tokenDays: number;
  quiet: boolean;
}

export const DEFAULT_ORIGINS = ["vuzi://app", "http://127.0.0.1:*", "http://localhost:*"];

/** The per-user data folder of the application. */
export function dataFolder(): string {
  const base = process.env.XDG_DATA_HOME || join(homedir(), ".local", "share");
  return join(base, "com.norvale.vuzi");
}

export const SAMPLE_CATALOGUE = resolve(dirname(fileURLToPath(import.meta.url)), "..", "catalogue", "builds.json");

export const USAGE = `usage: node dist/main.js [options]
  --host ADDR            listen address (default 127.0.0.1)
  --port N               port, 0 for any free one (default 8787)
  --db PATH              database file (default $XDG_DATA_HOME/com.norvale.vuzi/workspace.sqlite3)
  --database URL         keep the data on PostgreSQL instead: postgres://USER@HOST/NAME (default
                         $VUZI_DATABASE_URL; several service processes may share one database)
  --catalogue PATH       build list JSON (default builds.json beside the database, seeded from the sample)
  --outbox PATH          file that collects outgoing e-mails (default outbox.jsonl beside the database)
  --public-url URL       base of links in e-mails (default http://HOST:PORT)
  --allow-origin ORIGIN  page origin allowed to call the API; repeat for more; replaces the defaults
                         (${DEFAULT_ORIGINS.join(", ")}); "host:*" allows any port
  --records-portal URL   flight-records portal; links are signed with VUZI_RECORDS_SECRET
  --trust-proxy          take client addresses from X-Forwarded-For (behind a reverse proxy)
  --body-limit BYTES     largest request body (default 262144)
  --auth-rate-ip N       sign-in and code requests per minute per client address (default 30)
  --auth-rate-account N  sign-in and code requests per minute per account (default 10)
  --drone-rate-ip N      drone requests per minute per client address (default 600)
  --drone-rate-drone N   drone requests per minute per drone (default 30)
  --token-days N         days a sign-in lasts without use (default 30)
  --dev-outbox           serve GET /dev/outbox?email= with the messages sent (development and tests only)
  --dev-clock            serve POST /dev/clock to move the service's clock forward (tests only)
  --quiet                no request log`;

function num(flag: string, v: string | undefined, min: number, max: number): number {
  const n = Number(v);
  if (v === undefined || !Number.isInteger(n) || n < min || n > max) throw new Error(`${flag} needs a whole number from ${min} to ${max}`);
  return n;
}

function postgresUrl(flag: string, v: string): string {
  if (!/^postgres(ql)?:\/\//.test(v)) throw new Error(`${flag} needs a postgres:// URL`);
  return v;
}

export function parseOptions(argv: string[], env: NodeJS.ProcessEnv = process.env): Options {
  let host = "127.0.0.1";
  let port = 8787;
  let db: string | undefined;
  let databaseUrl: string | undefined;
  let catalogue: string | undefined;
  let outbox: string | undefined;
  const origins: string[] = [];
  const o: Partial<Options> = {};
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i]!;
    const value = (): string => {
      const v = argv[++i];
      if (v === undefined) throw new Error(`${flag} needs a value`);
      return v;
    };
    switch (flag) {
      case "--host": host = value(); break;
      case "--port": port = num(flag, value(), 0, 65535); break;
      case "--db": { const v = value(); db = v === ":memory:" ? v : resolve(v); break; }
      case "--database": databaseUrl = postgresUrl(flag, value()); break;
      case "--catalogue": catalogue = resolve(value()); break;
      case "--outbox": outbox = resolve(value()); break;
      case "--public-url": o.publicUrl = new URL(value()).origin; break;
      case "--allow-origin": origins.push(value().replace(/\/+$/, "")); break;
      case "--records-portal": o.recordsPortal = new URL(value()).toString(); break;
      case "--trust-proxy": o.trustProxy = true; break;
      case "--body-limit": o.bodyLimit = num(flag, value(), 1024, 64 * 1024 * 1024); break;
      case "--auth-rate-ip": o.authPerIp = num(flag, value(), 1, 1_000_000); break;
      case "--auth-rate-account": o.authPerAccount = num(flag, value(), 1, 1_000_000); break;
      case "--drone-rate-ip": o.dronePerIp = num(flag, value(), 1, 1_000_000); break;
      case "--drone-rate-drone": o.dronePerKey = num(flag, value(), 1, 1_000_000); break;
      case "--token-days": o.tokenDays = num(flag, value(), 1, 3650); break;
      case "--dev-outbox": o.devOutbox = true; break;
      case "--dev-clock": o.devClock = true; break;
      case "--quiet": o.quiet = true; break;
      default: throw new Error(`unknown option ${flag}`);
    }
  }
  if (databaseUrl !== undefined && db !== undefined) throw new Error("--db and --database name two databases: give one");
  if (databaseUrl === undefined && db === undefined && env.VUZI_DATABASE_URL) databaseUrl = postgresUrl("VUZI_DATABASE_URL", env.VUZI_DATABASE_URL);
  const dbPath = db ?? join(dataFolder(), "workspace.sqlite3");
  const folder = dbPath === ":memory:" || databaseUrl !== undefined ? dataFolder() : dirname(dbPath);
  return {
    host,
    port,
    db: dbPath,
    databaseUrl: databaseUrl ?? null,
    catalogue: catalogue ?? join(folder, "builds.json"),
    outbox: outbox ?? join(folder, "outbox.jsonl"),
    devOutbox: o.devOutbox ?? false,
    devClock: o.devClock ?? false,
    allowOrigins: origins.length > 0 ? origins : DEFAULT_ORIGINS,
    publicUrl: o.publicUrl ?? null,
    recordsPortal: o.recordsPortal ?? null,
    trustProxy: o.trustProxy ?? false,
    bodyLimit: o.bodyLimit ?? 256 * 1024,
    authPerIp: o.authPerIp ?? 30,
    authPerAccount: o.authPerAccount ?? 10,
    dronePerIp: o.dronePerIp ?? 600,
    dronePerKey: o.dronePerKey ?? 30,
    tokenDays: o.tokenDays ?? 30,
    quiet: o.quiet ?? false,
  };
}
