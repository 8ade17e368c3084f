#!/usr/bin/env node
// Starts the workspace service: node dist/main.js [--host H] [--port N] [--db PATH] ...
import { copyFileSync, existsSync, mkdirSync } from "node:fs";
import { dirname } from "node:path";
import { writeSync } from "node:fs";
import { createService } from "./app.js";
import { parseOptions, SAMPLE_CATALOGUE, USAGE, type Options } from "./options.js";
import { PostgresStore, redactUrl } from "./store/postgres.js";
import { SqliteStore } from "./store/sqlite.js";
import type { Store } from "./store/store.js";

function out(line: string): void {
  // Synchronous, so that the first line reaches a waiting script at once.
  writeSync(1, line + "\n");
}

/** A new data folder starts with the sample build list for the operator to edit. */
function seedCatalogue(opts: Options): void {
  if (existsSync(opts.catalogue) || !existsSync(SAMPLE_CATALOGUE)) return;
  mkdirSync(dirname(opts.catalogue), { recursive: true });
  copyFileSync(SAMPLE_CATALOGUE, opts.catalogue);
}

async function main(): Promise<void> {
  const argv = process.argv.slice(2);
  if (argv.includes("--help") || argv.includes("-h")) {
    out(USAGE);
    return;
  }
  let opts: Options;
  try {
    opts = parseOptions(argv);
  } catch (e) {
    process.stderr.write(`${(e as Error).message}\n${USAGE}\n`);
    process.exit(2);
  }
  seedCatalogue(opts);
  let listening = false;
  const log = (line: string): void => {
    // Until the "listening on" line is out, log to stderr so it stays first on stdout.
    if (listening) out(line);
    else process.stderr.write(line + "\n");
  };
  const store: Store = opts.databaseUrl ? await PostgresStore.open(opts.databaseUrl, { log }) : new SqliteStore(opts.db);
  const { app } = createService(opts, store, log);
  await app.listen({ host: opts.host, port: opts.port });
  const a = app.server.address();
  const port = a && typeof a === "object" ? a.port : opts.port;
  const host = opts.host.includes(":") ? `[${opts.host}]` : opts.host;
  out(`listening on http://${host}:${port}`);
  listening = true;
  out(`database ${opts.databaseUrl ? redactUrl(opts.databaseUrl) : opts.db}; builds from ${opts.catalogue}${opts.devOutbox ? "; development outbox on" : ""}${opts.devClock ? "; development clock on" : ""}`);
  const stop = (): void => {
    void app.close().then(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

main().catch((e) => {
  process.stderr.write(`workspace service failed to start: ${(e as Error).message}\n`);
  process.exit(1);
});
