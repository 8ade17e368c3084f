// Runs the browser tests. The headless bridge may start discovery when a page asks
// for drones, so everything runs inside a fresh network namespace holding only loopback.
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, "../..");

if (!existsSync(join(ui, "dist/index.html"))) {
  console.error("browser tests: build the page first (npm run build)");
  process.exit(1);
}

// The files given (relative to this folder), else every suite of this folder; suites in
// subfolders run as test entries of their own.
const given = process.argv.slice(2);
const files = given.length ? given.map((f) => resolve(here, f)) : readdirSync(here).filter((f) => f.endsWith(".test.mjs")).map((f) => join(here, f));
const cmd = [process.execPath, "--test", "--test-concurrency=1", ...files];

let argv = cmd;
if (process.env.VUZI_UI_NETNS !== "1") {
  const unshare = process.getuid?.() === 0 ? ["unshare", "-n"] : ["unshare", "-r", "-n"];
  argv = [...unshare, "env", "VUZI_UI_NETNS=1", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", ...cmd];
}
const r = spawnSync(argv[0], argv.slice(1), { stdio: "inherit", cwd: ui });
if (r.error) {
  console.error("browser tests:", r.error.message);
  process.exit(1);
}
process.exit(r.status ?? 1);
