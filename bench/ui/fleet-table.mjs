// Benchmark of the fleet table under a large fleet. Run through bench/fleet.sh, which builds a
// lab with a swarm of simulated drones and runs this inside the lab's desktop namespace.
// Prints:
//  - the time from opening the page until every drone is listed (found by the first sweep),
//    and until every drone has been polled once, against the time the first sweep took as the
//    baseline (the bridge's own answer), and against the 60 s goal;
//  - each poll cycle's change drawn (the task in which the fleet store's change is drawn, which
//    the page measures as "fleet:update", plus the style, layout and paint of the frame that
//    shows it) from a Chromium performance trace: how many cycles drew a change, the median and
//    95th percentile against the 16 ms frame budget, and against a redraw of every drawn row
//    (a change of language) measured in the same run;
//  - how busy the page's main thread is per 2.5 s cycle (its share of the cycle, goal 20 %);
//  - the headless bridge's processor time and resident memory over the page's real poll
//    cycle (FLEET_WATCH_S seconds, default 60; 0 leaves it out), against half a core.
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
const WATCH_S = Number(process.env.FLEET_WATCH_S ?? 60);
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
  const opened = Date.now();
  await page.goto(url + "/index.html#/overview");
  console.log(`waiting for ${count} drones to be found and polled...`);
  const progress = setInterval(() => {
    page
      .evaluate(() => {
        const t = document.querySelector(".fleet-table");
        return `${Number(t?.getAttribute("aria-rowcount") ?? 1) - 1} listed, ${t?.getAttribute("data-discovering") ?? "?"} not read yet`;
      })
      .then((s) => console.log(`  after ${((Date.now() - opened) / 1000).toFixed(0)} s: ${s}`), () => undefined);
  }, 15_000);
  // The table counts every listed row (aria-rowcount, the heading row included) and is busy
  // while any listed drone that is not offline has not been polled yet.
  await page.waitForFunction((n) => Number(document.querySelector(".fleet-table")?.getAttribute("aria-rowcount") ?? 0) >= n + 1, count, { timeout: 240_000, polling: 100 });
  const found = (Date.now() - opened) / 1000;
  // Measured either way: a fleet not polled within the limit is reported as such.
  const POLL_LIMIT_S = Number(process.env.FLEET_POLL_LIMIT_S ?? 150);
  const allPolled = await page
    .waitForFunction(() => document.querySelector(".fleet-table")?.getAttribute("aria-busy") === "false", null, { timeout: POLL_LIMIT_S * 1000, polling: 100 })
    .then(() => true, () => false);
  const polled = allPolled ? (Date.now() - opened) / 1000 : NaN;
  clearInterval(progress);
  const rows = Number(await page.locator(".fleet-table").getAttribute("aria-rowcount")) - 1;
  const drawnRows = await page.locator(".fleet-row").count();
  console.log(`${rows} drones listed after ${found.toFixed(1)} s (the first sweep: the baseline); ${drawnRows} rows drawn`);
  if (allPolled) console.log(`  found and polled: ${polled.toFixed(1)} s, ratio to the first sweep ${(polled / found).toFixed(2)}, to the 60 s goal ${(polled / 60).toFixed(2)}`);
  else {
    const waited = (Date.now() - opened) / 1000;
    const left = await page.locator(".fleet-table").getAttribute("data-discovering");
    console.log(`  found and polled: not within ${waited.toFixed(0)} s, ${left} drones not read yet (ratio to the 60 s goal over ${(waited / 60).toFixed(2)})`);
  }

  // FLEET_SHOTS=DIR: the table with the whole fleet, in both themes and languages.
  if (process.env.FLEET_SHOTS) {
    for (const [theme, lang] of [["light", "EN"], ["dark", "EN"], ["light", "UA"], ["dark", "UA"]]) {
      await page.evaluate(([th, lg]) => {
        localStorage.setItem("norvale-link.theme", th);
        localStorage.setItem("norvale-link.lang", lg);
      }, [theme, lang]);
      await page.reload();
      await page.waitForFunction((n) => Number(document.querySelector(".fleet-table")?.getAttribute("aria-rowcount") ?? 0) >= n + 1, count, { timeout: 60_000 });
      await page.evaluate(() => window.scrollTo(0, document.querySelector(".fleet-table").getBoundingClientRect().top + window.scrollY + 150 * 64));
      await sleep(1500);
      await page.screenshot({ path: join(process.env.FLEET_SHOTS, `fleet-${count}-${theme}-${lang}.png`) });
    }
    console.log(`screenshots in ${process.env.FLEET_SHOTS}`);
  }

  const cdp = await page.context().newCDPSession(page);
  const trace = async (work) => {
    const events = [];
    cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
    const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
    await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline,blink.user_timing", transferMode: "ReportEvents" });
    await work();
    await cdp.send("Tracing.end");
    await done;
    cdp.removeAllListeners("Tracing.dataCollected");
    return events;
  };

  // Baseline: every drawn row drawn again (a change of language redraws the whole table).
  const fullEvents = await trace(async () => {
    for (const lang of ["UA", "EN", "UA", "EN"]) {
      await page.getByRole("group", { name: /Language|Мова/ }).getByRole("button", { name: lang, exact: true }).click({ timeout: 90_000 });
      await sleep(800);
    }
  });
  const full = updates(fullEvents, 800, true);

  // The real thing: the poll cycles of a steady fleet.
  const cycles = 10;
  const cycleEvents = await trace(() => sleep(cycles * CYCLE_MS));
  const perCycle = updates(cycleEvents, CYCLE_MS);

  const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))] ?? NaN;
  const med = (xs) => pct(xs, 0.5);
  const fmt = (x) => x.toFixed(1);
  const u = perCycle.each;
  const redraw = med(full.each);
  const traced = cycles * CYCLE_MS;
  const drew = perCycle.filter((c) => c.update > 0).length;
  const share = perCycle.map((c) => (100 * c.busy) / CYCLE_MS);
  console.log(`poll cycles traced: ${perCycle.length} over ${traced / 1000} s, ${drew} of them drew a change; ${u.length} table updates (one every ${fmt(traced / Math.max(1, u.length) / 1000)} s)`);
  console.log(`  each cycle's change drawn, with its frame: median ${fmt(med(u))} ms (ratio to the ${BUDGET_MS} ms budget ${(med(u) / BUDGET_MS).toFixed(2)}), p95 ${fmt(pct(u, 0.95))} ms (ratio to ${2 * BUDGET_MS} ms ${(pct(u, 0.95) / (2 * BUDGET_MS)).toFixed(2)}), max ${fmt(Math.max(...u))} ms`);
  console.log(`  main thread busy per 2.5 s cycle: median ${fmt(med(share))} %, worst ${fmt(Math.max(...share))} % (goal 20 %; the bridge's answers to the polls included)`);
  console.log(`  redraw of every drawn row (baseline, a change of language): median ${fmt(redraw)} ms; ratio of a cycle's change to it ${(med(u) / redraw).toFixed(3)}`);

  // The bridge over the page's poll cycle.
  if (WATCH_S > 0) {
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
  }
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
 * Splits the renderer's main thread into windows of `windowMs`. In each, the table updates are
 * the tasks that drew a change: the fleet store's ("fleet:update", measured by the page), or
 * with `changedPage` any task that changed the page; each with the style, layout and paint of
 * the frame that shows it. Their sum is the window's update; busy is every task of the window.
 */
function updates(events, windowMs, changedPage = false) {
  const names = new Map();
  for (const e of events) if (e.ph === "M" && e.name === "thread_name") names.set(`${e.pid}:${e.tid}`, e.args?.name);
  const main = events.filter((e) => names.get(`${e.pid}:${e.tid}`) === "CrRendererMain");
  if (!main.length) return [];
  // The renderer that drew the page: the one with the most work.
  const byPid = new Map();
  for (const e of main) byPid.set(e.pid, (byPid.get(e.pid) ?? 0) + (e.dur ?? 0));
  const pid = [...byPid.entries()].sort((a, b) => b[1] - a[1])[0][0];
  const mine = main.filter((e) => e.pid === pid);
  const tasks = mine.filter((e) => e.ph === "X" && e.name === "RunTask").sort((a, b) => a.ts - b.ts);
  const marks = changedPage
    ? mine.filter((e) => e.name === "InvalidateLayout" || e.name === "ScheduleStyleRecalculation").map((e) => e.ts)
    : events.filter((e) => e.pid === pid && e.name === "fleet:update" && (e.ph === "b" || e.ph === "R" || e.ph === "X")).map((e) => e.ts);
  const FRAME = new Set(["UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit"]);
  const frameWork = mine.filter((e) => e.ph === "X" && FRAME.has(e.name));
  const inside = (ts, t) => ts >= t.ts && ts <= t.ts + (t.dur ?? 0);
  const isFrame = (t) => frameWork.some((f) => inside(f.ts, t));
  const t0 = tasks[0].ts;
  const t1 = tasks.at(-1).ts;
  const out = [];
  const each = [];
  out.each = each;
  for (let w = t0; w <= t1; w += windowMs * 1000) {
    const inWindow = tasks.filter((t) => t.ts >= w && t.ts < w + windowMs * 1000);
    if (!inWindow.length) continue;
    let update = 0;
    for (const t of inWindow) {
      if (!marks.some((m) => inside(m, t))) continue;
      const end = t.ts + (t.dur ?? 0);
      // The next frame after the change: its style, layout and paint.
      const frame = tasks.find((f) => f.ts >= end && isFrame(f));
      const drawn = frame && !marks.some((m) => inside(m, frame)) ? frameWork.filter((f) => inside(f.ts, frame)).reduce((s, f) => s + (f.dur ?? 0), 0) : 0;
      update += (t.dur ?? 0) + drawn;
      each.push(((t.dur ?? 0) + drawn) / 1000);
    }
    out.push({ update: update / 1000, busy: inWindow.reduce((s, t) => s + (t.dur ?? 0), 0) / 1000 });
  }
  return out;
}
