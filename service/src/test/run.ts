// The test command: the API suite once for each store of STORES, the PostgreSQL
// runs on one server started here and stopped at the end, whatever happens.
// VUZI_TEST_STORES=sqlite (comma-separated) runs only the stores named.
import { spawn } from "node:child_process";
import { readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { STORES, type StoreKind } from "./harness.js";
import { startPostgres, type LocalPostgres } from "./postgres.js";

const here = dirname(fileURLToPath(import.meta.url));
const files = readdirSync(here).filter((f) => f.endsWith(".test.js")).sort().map((f) => join(here, f));
const wanted = (process.env.VUZI_TEST_STORES ?? STORES.join(",")).split(",").map((s) => s.trim()).filter(Boolean);
for (const w of wanted) if (!(STORES as readonly string[]).includes(w)) throw new Error(`unknown store ${w}; the stores are ${STORES.join(", ")}`);

let server: LocalPostgres | undefined;
let stopping = false;
async function stopServer(): Promise<void> {
  const s = server;
  server = undefined;
  await s?.stop();
}
for (const sig of ["SIGINT", "SIGTERM"] as const) {
  process.on(sig, () => {
    if (stopping) return;
    stopping = true;
    void stopServer().finally(() => process.exit(1));
  });
}

/** Runs node's test runner; answers its exit code and the pass and fail counts it printed. */
function runSuite(store: StoreKind, env: NodeJS.ProcessEnv): Promise<{ code: number; pass: number; fail: number }> {
  return new Promise((res) => {
    const p = spawn(process.execPath, ["--test", "--test-concurrency=1", ...files], { env, stdio: ["ignore", "pipe", "inherit"] });
    let pass = 0;
    let fail = 0;
    let rest = "";
    p.stdout!.on("data", (b: Buffer) => {
      process.stdout.write(b);
      const text = rest + b.toString();
      const lines = text.split("\n");
      rest = lines.pop()!;
      for (const l of lines) {
        const m = /^# (pass|fail) ([0-9]+)$/.exec(l);
        if (m) m[1] === "pass" ? (pass = Number(m[2])) : (fail = Number(m[2]));
      }
    });
    p.on("exit", (code) => {
      process.stdout.write(`# store ${store}: ${pass} passed, ${fail} failed\n`);
      res({ code: code ?? 1, pass, fail });
    });
  });
}

let pass = 0;
let fail = 0;
let failed = false;
try {
  for (const store of wanted as StoreKind[]) {
    const env: NodeJS.ProcessEnv = { ...process.env, VUZI_TEST_STORE: store };
    if (store === "postgres") {
      const t = Date.now();
      server ??= await startPostgres();
      process.stdout.write(`# PostgreSQL started in ${Date.now() - t} ms\n`);
      env.VUZI_TEST_PG_SOCKET = server.socketDir;
    }
    const r = await runSuite(store, env);
    pass += r.pass;
    fail += r.fail;
    failed ||= r.code !== 0;
  }
} catch (e) {
  process.stderr.write(`${(e as Error).message}\n`);
  failed = true;
} finally {
  await stopServer();
}
process.stdout.write(`${pass} passed, ${fail} failed\n`);
process.exit(failed || fail > 0 ? 1 : 0);
