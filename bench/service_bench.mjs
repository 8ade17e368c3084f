// The workspace service under a mixed workload from 50 concurrent clients (sign-in, workspace
// reads, activity writes, configuration saves), on loopback only, through a small round-robin
// balancer: SQLite with one process, PostgreSQL with one process, PostgreSQL with two. Prints
// requests per second and the 99th-percentile latency of each, and their ratios, all measured
// in this run. SERVICE_BENCH_SECONDS (default 20) per setup; SERVICE_BENCH_CLIENTS (50).
// Needs a built service (scripts/setup.sh) and Debian's postgresql-15.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, rmdirSync, writeFileSync } from "node:fs";
import net from "node:net";
import { cpus, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const MAIN = join(root, "service", "dist", "main.js");
const CATALOGUE = join(root, "service", "catalogue", "builds.json");
const { startPostgres } = await import(join(root, "service", "dist", "test", "postgres.js"));

const SECONDS = Number(process.env.SERVICE_BENCH_SECONDS ?? 20);
const CLIENTS = Number(process.env.SERVICE_BENCH_CLIENTS ?? 50);
const ACCOUNTS = 10;
const SIGNIN = Math.min(5, Math.max(0, Number(process.env.SERVICE_BENCH_SIGNIN ?? 5)));
const PASSWORD = "Bench-pass-4242";

/** Every service process still running, so that an interrupted run ends them too. */
const running = new Set();

/**
 * SERVICE_BENCH_CORE_SHARE (for example 0.4): each service process may use at most that share
 * of one core, through a control group of its own (root; cgroup v2 or v1's cpu controller),
 * as if each ran on a small machine of its own. Unset: no limit.
 */
const CORE_SHARE = Number(process.env.SERVICE_BENCH_CORE_SHARE ?? 0);
let groups = 0;
function limitCores(pid) {
  if (!(CORE_SHARE > 0)) return () => undefined;
  const quota = String(Math.round(CORE_SHARE * 100_000));
  const name = `vuzi-service-bench-${process.pid}-${groups++}`;
  const v2 = existsSync("/sys/fs/cgroup/cgroup.controllers");
  const dir = v2 ? join("/sys/fs/cgroup", name) : join("/sys/fs/cgroup/cpu", name);
  mkdirSync(dir);
  if (v2) writeFileSync(join(dir, "cpu.max"), `${quota} 100000`);
  else {
    writeFileSync(join(dir, "cpu.cfs_period_us"), "100000");
    writeFileSync(join(dir, "cpu.cfs_quota_us"), quota);
  }
  writeFileSync(join(dir, "cgroup.procs"), String(pid));
  return () => {
    try {
      rmdirSync(dir);
    } catch {
      // still in use for a moment after its process ended
    }
  };
}

/** One service process; answers its port and a stop function. */
async function service(dbArgs, dir) {
  const proc = spawn(process.execPath, [
    MAIN, "--host", "127.0.0.1", "--port", "0", ...dbArgs, "--catalogue", CATALOGUE, "--outbox", join(dir, "outbox.jsonl"),
    "--dev-outbox", "--quiet", "--auth-rate-ip", "1000000", "--auth-rate-account", "1000000",
  ], { stdio: ["ignore", "pipe", "inherit"] });
  const unlimit = limitCores(proc.pid);
  proc.once("exit", unlimit);
  running.add(proc);
  proc.once("exit", () => running.delete(proc));
  const first = await new Promise((res, rej) => {
    createInterface({ input: proc.stdout }).once("line", res);
    proc.once("exit", (c) => rej(new Error(`service exited with ${c}`)));
  });
  const m = /^listening on http:\/\/127\.0\.0\.1:([0-9]+)$/.exec(first);
  if (!m) throw new Error(`unexpected first line: ${first}`);
  const exited = new Promise((res) => proc.once("exit", res));
  return { port: Number(m[1]), stop: async () => { proc.kill("SIGTERM"); await exited; } };
}

/** Round-robin over the processes, one backend per client connection, as a TCP balancer does. */
async function balancer(ports) {
  let next = 0;
  const server = net.createServer((down) => {
    const up = net.connect(ports[next++ % ports.length], "127.0.0.1");
    down.pipe(up).pipe(down);
    const end = () => { down.destroy(); up.destroy(); };
    down.on("error", end);
    up.on("error", end);
  });
  await new Promise((res) => server.listen(0, "127.0.0.1", res));
  return { base: `http://127.0.0.1:${server.address().port}`, stop: () => new Promise((res) => server.close(res)) };
}

async function call(base, method, path, token, body) {
  const headers = {};
  if (token) headers["X-Vuzi-Token"] = token;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const r = await fetch(`${base}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await r.text();
  return { status: r.status, body: text ? JSON.parse(text) : null };
}

/** Accounts, each with a team workspace, made through the API. */
async function seed(base, tag) {
  const out = [];
  for (let i = 0; i < ACCOUNTS; i++) {
    const email = `bench${i}-${tag}@example.org`;
    await call(base, "POST", "/api/v1/auth/register/", undefined, { email, password: PASSWORD });
    const msgs = (await call(base, "GET", `/dev/outbox?email=${encodeURIComponent(email)}`)).body.messages;
    const v = await call(base, "POST", "/api/v1/auth/verify/", undefined, { email, code: msgs.at(-1).code });
    if (v.status !== 200) throw new Error(`verify: ${JSON.stringify(v.body)}`);
    const ws = (await call(base, "POST", "/api/v1/workspaces/create/", v.body.token, { name: `Bench ${i}` })).body.code;
    out.push({ email, token: v.body.token, ws });
  }
  return out;
}

/**
 * The mix, by weight: sign-in 5, workspace reads 45, activity writes 30, configuration saves 20.
 * SERVICE_BENCH_SIGNIN (0 to 5) moves sign-ins' share to the reads: a sign-in's password hash
 * costs about 0.2 s of processor on purpose.
 */
async function workload(base, accounts) {
  const latencies = [];
  let errors = 0;
  const until = Date.now() + SECONDS * 1000;
  const client = async (n) => {
    const a = accounts[n % accounts.length];
    let token = a.token;
    let configId = null;
    for (let i = 0; Date.now() < until; i++) {
      const pick = (n * 7 + i * 13) % 100;
      const t0 = performance.now();
      let r;
      if (pick < SIGNIN) {
        r = await call(base, "POST", "/api/v1/auth/login/", undefined, { email: a.email, password: PASSWORD });
        if (r.status === 200) token = r.body.token;
      } else if (pick < 50) {
        r = pick % 2
          ? await call(base, "GET", "/api/v1/workspaces/", token)
          : await call(base, "GET", `/api/v1/activity/?workspace=${a.ws}&limit=50`, token);
      } else if (pick < 80) {
        r = await call(base, "POST", "/api/v1/activity/record/", token, { workspace: a.ws, kind: "system", level: "info", title: `client ${n} step ${i}` });
      } else {
        r = await call(base, "POST", "/api/v1/configs/save/", token, { workspace: a.ws, id: configId, name: `Plan ${n}`, settings: { altitude: String(i % 400) } });
        if (r.status === 200) configId = r.body.id;
      }
      latencies.push(performance.now() - t0);
      if (r.status !== 200) errors++;
    }
  };
  const t = performance.now();
  await Promise.all(Array.from({ length: CLIENTS }, (_, n) => client(n)));
  const seconds = (performance.now() - t) / 1000;
  latencies.sort((x, y) => x - y);
  return { rps: latencies.length / seconds, p99: latencies[Math.floor(latencies.length * 0.99)], requests: latencies.length, errors };
}

/** The machine's processor time so far, busy and in all, from /proc/stat (Linux). */
function cpuTimes() {
  try {
    const f = readFileSync("/proc/stat", "utf8").split("\n")[0].trim().split(/\s+/).slice(1).map(Number);
    const idle = f[3] + (f[4] ?? 0);
    const all = f.reduce((a, b) => a + b, 0);
    return { busy: all - idle, all };
  } catch {
    return null;
  }
}

async function setup(name, instances, dbArgs, dir) {
  const procs = [];
  try {
    for (let i = 0; i < instances; i++) procs.push(await service(dbArgs, dir));
    const lb = await balancer(procs.map((p) => p.port));
    try {
      const accounts = await seed(lb.base, name.replace(/[^a-z0-9]/g, ""));
      const before = cpuTimes();
      const r = await workload(lb.base, accounts);
      const after = cpuTimes();
      // How busy the whole machine was: at 100 % it, not the service, sets the figure.
      const busy = before && after ? ` machine ${((100 * (after.busy - before.busy)) / (after.all - before.all)).toFixed(0)} % busy (${cpus().length} cores),` : "";
      console.log(`${name.padEnd(26)} ${r.rps.toFixed(0).padStart(6)} requests/s   p99 ${r.p99.toFixed(1).padStart(7)} ms  ${busy} (${r.requests} requests, ${r.errors} not 200)`);
      return r;
    } finally {
      await lb.stop();
    }
  } finally {
    for (const p of procs) await p.stop();
  }
}

const dir = mkdtempSync(join(tmpdir(), "vuzi-service-bench-"));
let pg;
const abort = (why) => {
  console.error(`service bench: ${why}`);
  for (const p of running) p.kill("SIGKILL");
  void Promise.resolve(pg?.stop()).finally(() => { rmSync(dir, { recursive: true, force: true }); process.exit(2); });
};
const guard = setTimeout(() => abort("over its time limit"), (SECONDS * 3 + 480) * 1000);
process.on("SIGINT", () => abort("interrupted"));
process.on("SIGTERM", () => abort("interrupted"));
try {
  console.log(`${CLIENTS} clients, ${SECONDS} s per setup, ${ACCOUNTS} accounts, sign-in ${SIGNIN} % of requests; loopback through a round-robin balancer` +
    (CORE_SHARE > 0 ? `; each service process at most ${CORE_SHARE} of a core` : ""));
  const sqlite = await setup("SQLite, one process", 1, ["--db", join(dir, "bench.sqlite3")], dir);
  pg = await startPostgres({ durable: true });
  const one = await setup("PostgreSQL, one process", 1, ["--database", await pg.createDatabase("bench1")], dir);
  const two = await setup("PostgreSQL, two processes", 2, ["--database", await pg.createDatabase("bench2")], dir);
  console.log(`PostgreSQL one / SQLite one:  ${(one.rps / sqlite.rps).toFixed(2)}x requests/s, p99 ${(one.p99 / sqlite.p99).toFixed(2)}x`);
  console.log(`PostgreSQL two / one:         ${(two.rps / one.rps).toFixed(2)}x requests/s (goal 1.6x or more), p99 ${(two.p99 / one.p99).toFixed(2)}x`);
} finally {
  await pg?.stop();
  rmSync(dir, { recursive: true, force: true });
  clearTimeout(guard);
}
