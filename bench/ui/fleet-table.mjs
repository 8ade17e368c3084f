// Benchmark of the fleet table under a large fleet. Run through bench/fleet.sh, which builds a
// lab with a swarm of simulated drones and runs this inside the lab's desktop namespace.
// Prints:
//  - the page's table update per poll cycle (the longest main-thread task of the cycle, where
//    the store's changes are drawn, plus the style, layout and paint of the frame that follows)
//    from a Chromium performance trace, against the 16 ms frame budget and against a full
//    redraw of every row measured in the same run;
//  - the headless bridge's processor time and resident memory over one minute of the page's
//    real poll cycle, against half a core.
// Nothing is asserted. Bounded: it gives up after a few minutes whatever happens.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";

if (process.env.VUZI_NETNS_INSIDE === undefined) {
  console.error("fleet-table: run it through bench/fleet.sh (it needs the lab's namespace)");
  process.exit(2);
}

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const ui = join(root, "ui");
const { launch, SESSION } = await import(join(ui, "tests/browser/harness.mjs"));
const count = Number(process.argv[2] ?? 500);
const BUDGET_MS = 16;
const CYCLE_MS = 2_500;
const WATCH_S = 60;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const hardStop = setTimeout(() => {
  console.error("fleet-table: gave up after 8 minutes");
  process.exit(1);
}, 8 * 60_000);

// ---------------------------------------------------------------- the bridge

const binDir = process.env.VUZI_BIN_DIR ?? join(root, "build/bin");
const dataHome = mkdtempSync(join(tmpdir(), "vuzi-bench-data-"));
const env = { ...process.env, XDG_DATA_HOME: dataHome };
delete env.VUZI_BRIDGE_TOKEN;
const bridge = spawn(join(binDir, "vuzi-bridge"), ["--port", "0", "--assets", join(ui, "dist")], { stdio: ["ignore", "pipe", "inherit"], env });
const lines = createInterface({ input: bridge.stdout })[Symbol.asyncIterator]();
const first = (await lines.next()).value ?? "";
const url = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first)?.[1];
if (!url) throw new Error("bridge did not start: " + first);
(async () => {
  for await (const _ of lines);
})();

/** Processor seconds used so far and resident memory in MiB, from /proc. */
function usage(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const ticks = Number(fields[11]) + Number(fields[12]); // utime, stime
  const rss = Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
  return { cpu: ticks / 100, rss };
}

// ---------------------------------------------------------------- the page

const browser = await launch({ viewport: { width: 1440, height: 900 } });
let exitCode = 0;
try {
  const page = await browser.ctx.newPage();
  await page.addInitScript((session) => {
    localStorage.setItem("norvale-link.session", session);
    localStorage.setItem("norvale-link.ui.fleet.expanded", "true");
  }, SESSION);
  await page.goto(url + "/index.html#/overview");
  console.log(`waiting for ${count} drones to be found and polled...`);
  await page.waitForFunction(
    (n) => document.querySelectorAll(".fleet-row").length >= n && !document.querySelector(".fleet-row .drone-sub .spin"),
    count,
    { timeout: 180_000, polling: 1000 },
  );
  const rows = await page.locator(".fleet-row").count();
  console.log(`${rows} rows listed, all polled`);

  const cdp = await page.context().newCDPSession(page);
  const trace = async (work) => {
    const events = [];
    cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
    const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
    await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
    await work();
    await cdp.send("Tracing.end");
    await done;
    cdp.removeAllListeners("Tracing.dataCollected");
    return events;
  };

  // Baseline: every row drawn again (a change of language redraws the whole table).
  const fullEvents = await trace(async () => {
    for (const lang of ["UA", "EN", "UA", "EN"]) {
      await page.getByRole("group", { name: /Language|Мова/ }).getByRole("button", { name: lang, exact: true }).click();
      await sleep(800);
    }
  });
  const full = updates(fullEvents, 800);

  // The real thing: the poll cycles of a steady fleet.
  const cycles = 10;
  const cycleEvents = await trace(() => sleep(cycles * CYCLE_MS));
  const perCycle = updates(cycleEvents, CYCLE_MS);

  const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? NaN;
  const fmt = (x) => x.toFixed(1);
  const u = perCycle.map((c) => c.update);
  console.log(`table update per poll cycle over ${perCycle.length} cycles (${rows} rows shown): median ${fmt(med(u))} ms, max ${fmt(Math.max(...u))} ms`);
  console.log(`  main thread busy per cycle: median ${fmt(med(perCycle.map((c) => c.busy)))} ms (store work on the bridge's answers included)`);
  console.log(`  full redraw of every row (baseline): median ${fmt(med(full.map((c) => c.update)))} ms`);
  console.log(`  ratio to the ${BUDGET_MS} ms frame budget: ${(med(u) / BUDGET_MS).toFixed(2)} (max ${(Math.max(...u) / BUDGET_MS).toFixed(2)})`);
  console.log(`  ratio to a full redraw: ${(med(u) / med(full.map((c) => c.update))).toFixed(2)}`);

  // The bridge over one minute of the page's poll cycle.
  const start = usage(bridge.pid);
  let peak = start.rss;
  let sum = 0;
  for (let s = 0; s < WATCH_S; s++) {
    await sleep(1000);
    const now = usage(bridge.pid);
    peak = Math.max(peak, now.rss);
    sum += now.rss;
  }
  const end = usage(bridge.pid);
  const cores = (end.cpu - start.cpu) / WATCH_S;
  console.log(`bridge over ${WATCH_S} s with ${count} drones polled: ${cores.toFixed(3)} cores (ratio to half a core: ${(cores / 0.5).toFixed(2)}), RSS mean ${fmt(sum / WATCH_S)} MiB, peak ${fmt(peak)} MiB`);
} catch (e) {
  console.error("fleet-table:", e?.message ?? e);
  exitCode = 1;
} finally {
  await browser.close();
  bridge.kill("SIGTERM");
  await new Promise((r) => (bridge.exitCode === null ? bridge.once("exit", r) : r()));
  rmSync(dataHome, { recursive: true, force: true });
  clearTimeout(hardStop);
}
process.exit(exitCode);

/**
 * Splits the renderer's main thread into windows of `windowMs` and, for each, finds the
 * longest task and adds the style, layout and paint of the frames in the next 100 ms.
 */
function updates(events, windowMs) {
  const names = new Map();
  for (const e of events) if (e.ph === "M" && e.name === "thread_name") names.set(`${e.pid}:${e.tid}`, e.args?.name);
  const main = events.filter((e) => e.ph === "X" && names.get(`${e.pid}:${e.tid}`) === "CrRendererMain");
  if (!main.length) return [];
  // The renderer that drew the page: the one with the most work.
  const byPid = new Map();
  for (const e of main) byPid.set(e.pid, (byPid.get(e.pid) ?? 0) + (e.dur ?? 0));
  const pid = [...byPid.entries()].sort((a, b) => b[1] - a[1])[0][0];
  const mine = main.filter((e) => e.pid === pid);
  const tasks = mine.filter((e) => e.name === "RunTask");
  const frameWork = mine.filter((e) => ["UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit"].includes(e.name));
  const t0 = Math.min(...tasks.map((t) => t.ts));
  const t1 = Math.max(...tasks.map((t) => t.ts + (t.dur ?? 0)));
  const out = [];
  for (let w = t0; w < t1; w += windowMs * 1000) {
    const inWindow = tasks.filter((t) => t.ts >= w && t.ts < w + windowMs * 1000);
    if (!inWindow.length) continue;
    const longest = inWindow.reduce((a, b) => ((b.dur ?? 0) > (a.dur ?? 0) ? b : a));
    const end = longest.ts + (longest.dur ?? 0);
    // Frame work inside the longest task is already counted in its duration.
    const after = frameWork.filter((f) => f.ts >= end && f.ts < end + 100_000).reduce((s, f) => s + (f.dur ?? 0), 0);
    out.push({ update: ((longest.dur ?? 0) + after) / 1000, busy: inWindow.reduce((s, t) => s + (t.dur ?? 0), 0) / 1000 });
  }
  return out;
}
