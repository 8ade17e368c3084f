// Benchmark of the map while it is panned. Run through bench/map.sh, which builds a lab with a
// swarm of simulated drones around the map's initial view and runs this inside the lab's
// desktop namespace. Prints the frames per second that Chromium draws (counted in a Chromium
// trace) while the map page is dragged back and forth:
//  - with the swarm on it, through the real backend (headless bridge and the simulated
//    drones), drawn by the map's symbol layer with their trajectories;
//  - the baseline, measured in the same run and the same browser: the built page in sample
//    mode with its dozen drones as marker elements;
// and their ratio (1 means the swarm pans as smoothly as a dozen drones). Nothing is
// asserted. Bounded: it gives up after a few minutes whatever happens.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

if (process.env.VUZI_NETNS_INSIDE === undefined) {
  console.error("map-pan: run it through bench/map.sh (it needs the lab's namespace)");
  process.exit(2);
}

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const ui = join(root, "ui");
const h = await import(join(ui, "tests/browser/harness.mjs"));
const count = Number(process.argv[2] ?? 500);
const seconds = Number(process.argv[3] ?? 5);
const hardStop = setTimeout(() => {
  console.error("map-pan: gave up after 8 minutes");
  process.exit(1);
}, 8 * 60_000);
process.env.VUZI_BRIDGE ??= join(process.env.VUZI_BIN_DIR ?? join(root, "build/bin"), "vuzi-bridge");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Drags the map across for the given time and counts the frames Chromium draws meanwhile. */
async function panFps(page) {
  const box = await page.locator(".map-box").boundingBox();
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
  const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline.frame", transferMode: "ReportEvents" });
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  const started = Date.now();
  // Back and forth across the view, a few pixels every 16 ms.
  for (let i = 0; Date.now() - started < seconds * 1000; i++) {
    const phase = (i % 120) / 120;
    const dx = Math.sin(phase * Math.PI * 2) * box.width * 0.3;
    const dy = Math.cos(phase * Math.PI * 2) * box.height * 0.2;
    await page.mouse.move(cx + dx, cy + dy);
    await sleep(16);
  }
  await page.mouse.up();
  const elapsed = (Date.now() - started) / 1000;
  await cdp.send("Tracing.end");
  await done;
  await cdp.detach();
  const frames = events.filter((e) => e.name === "DrawFrame").length;
  return { fps: frames / elapsed, frames, elapsed };
}

const browser = await h.launch({ viewport: { width: 1440, height: 900 } });
let sample, bridge;
try {
  // Baseline: the page in sample mode, a dozen drones.
  sample = await h.serveDist();
  const base = await browser.ctx.newPage();
  await base.goto(sample.url + "index.html#/map");
  await base.waitForFunction(() => Number(document.querySelector(".map-box")?.dataset.markers) > 0, null, { timeout: 60_000 });
  await sleep(2000);
  const baseline = await panFps(base);
  const dozen = await base.locator(".map-box").getAttribute("data-markers");
  await base.close();

  // The swarm through the real backend.
  bridge = await h.startBridge(h.bridgeBinary());
  const page = await browser.ctx.newPage();
  await page.addInitScript((session) => localStorage.setItem("norvale-link.session", session), h.SESSION);
  await page.goto(bridge.url + "index.html#/map");
  const t0 = Date.now();
  console.log(`waiting for ${count} drones to be found and placed...`);
  for (let last = ""; ; await sleep(2000)) {
    const shown = (await page.locator(".map-box").getAttribute("data-markers")) ?? "0";
    if (shown !== last) console.log(`  ${shown} on the map after ${((Date.now() - t0) / 1000).toFixed(0)} s`);
    last = shown;
    if (Number(shown) >= count) break;
    if (Date.now() - t0 > 300_000) throw new Error(`only ${shown} of ${count} drones placed after five minutes`);
  }
  const render = await page.locator(".map-box").getAttribute("data-render");
  const trails = await page.locator(".map-box").getAttribute("data-trails");
  console.log(`${count} drones on the map after ${((Date.now() - t0) / 1000).toFixed(1)} s, drawn as ${render}, ${trails} trajectories`);
  await sleep(3000); // a few poll cycles: the drones move while the map is panned
  const swarm = await panFps(page);
  await page.close();

  console.log(`panning with ${dozen} sample drones (marker elements): ${baseline.fps.toFixed(1)} frames/s (${baseline.frames} frames in ${baseline.elapsed.toFixed(1)} s)`);
  console.log(`panning with ${count} drones (${render}): ${swarm.fps.toFixed(1)} frames/s (${swarm.frames} frames in ${swarm.elapsed.toFixed(1)} s)`);
  console.log(`ratio ${count} drones / baseline: ${(swarm.fps / baseline.fps).toFixed(2)}`);
} finally {
  clearTimeout(hardStop);
  await browser.close();
  await bridge?.stop();
  await sample?.close();
}
