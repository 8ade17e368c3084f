// Benchmark of the map while it is panned. Prints the frames per second that Chromium draws
// (counted in a Chromium trace) while the map page is dragged across:
//  - with 500 simulated drones flying around the map's initial view, through the real
//    backend (headless bridge, vuzi-sim, the workspace service), drawn by the map's symbol
//    layer with their trajectories;
//  - the baseline, measured in the same run and the same browser: the built page in sample
//    mode with its dozen drones as marker elements;
// and their ratio (1 means 500 drones pan as smoothly as a dozen).
//
// Everything runs in a throwaway network namespace that this script makes for itself; the
// drones' 500 addresses live only there. Run from ui/ after `npm run build`:
//   node ../bench/ui/map-pan.mjs [SECONDS_OF_PANNING]
// VUZI_BRIDGE and VUZI_SIM pick the binaries (default: the build of this checkout).
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, "../../ui");
const seconds = Number(process.argv[2] ?? 5);
const DRONES = 500;

if (process.env.VUZI_UI_NETNS !== "1") {
  const unshare = process.getuid?.() === 0 ? ["unshare", "-n"] : ["unshare", "-r", "-n"];
  const cmd = [process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)];
  const argv = [...unshare, "env", "VUZI_UI_NETNS=1", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", ...cmd];
  const r = spawnSync(argv[0], argv.slice(1), { stdio: "inherit", cwd: ui });
  process.exit(r.status ?? 1);
}

const h = await import(join(ui, "tests/browser/harness.mjs"));
if (!existsSync(join(ui, "dist/index.html"))) throw new Error("build the page first (npm run build in ui/)");
const bridgeBin = h.bridgeBinary();
const simBin = h.simBinary();
if (!bridgeBin || !simBin) throw new Error("build vuzi-bridge and vuzi-sim first (or set VUZI_BRIDGE and VUZI_SIM)");

// 500 drones on one /23 of the namespace, spread over a 25 × 20 grid around the map's centre.
const address = (i) => `10.81.${Math.floor((i + 10) / 256)}.${(i + 10) % 256}`;
const drones = Array.from({ length: DRONES }, (_, i) => {
  const hkey = (0xbe0000 + i).toString(16).padStart(8, "0").repeat(4);
  return {
    name: "swarm-" + i,
    hkey,
    addresses: [address(i)],
    ports: [8080],
    interfaces: [{ name: "eth0", cidr: address(i) + "/23" }],
    position: [50.40 + Math.floor(i / 25) * 0.005, 30.42 + (i % 25) * 0.008],
    orbit_m: 150,
    speed_ms: 6,
    phase_deg: (i * 37) % 360,
    drain_pct_per_min: 0,
  };
});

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
const ctx = browser.ctx;
let sample, service, sim, bridge, dropNetwork;
try {
  // Baseline: the page in sample mode, a dozen drones.
  sample = await h.serveDist();
  const base = await ctx.newPage();
  await base.goto(sample.url + "index.html#/map");
  await base.waitForFunction(() => Number(document.querySelector(".map-box")?.dataset.markers) > 0, null, { timeout: 30_000 });
  await sleep(1500);
  const baseline = await panFps(base);
  const dozen = await base.locator(".map-box").getAttribute("data-markers");
  await base.close();

  // The fleet of 500 through the real backend.
  dropNetwork = await h.labNetwork({ networks: ["10.81.0.1/23"], hosts: drones.map((d) => d.interfaces[0].cidr) });
  sim = await h.startSim(simBin, { drones });
  service = await h.startService();
  const email = "bench.pan@norvale.example";
  const token = await service.account(email, "Correct-horse-7");
  bridge = await h.startBridge(bridgeBin, { serviceUrl: service.url });
  const page = await ctx.newPage();
  await page.addInitScript(
    ([tok, s]) => {
      localStorage.setItem("norvale.kestrum.token", tok);
      localStorage.setItem("norvale-link.session", s);
    },
    [token, JSON.stringify({ email, org: "Personal Workspace", role: "Owner", expiresAt: null })],
  );
  await page.goto(bridge.url + "index.html#/map");
  const t0 = Date.now();
  await page.waitForFunction((n) => document.querySelector(".map-box")?.dataset.markers === String(n), DRONES, { timeout: 180_000, polling: 500 });
  const render = await page.locator(".map-box").getAttribute("data-render");
  const trails = await page.locator(".map-box").getAttribute("data-trails");
  console.log(`${DRONES} drones on the map after ${((Date.now() - t0) / 1000).toFixed(1)} s, drawn as ${render}, ${trails} trajectories`);
  await sleep(3000); // a few poll cycles: the drones move while the map is panned
  const swarm = await panFps(page);
  await page.close();

  console.log(`panning, ${dozen} sample drones (marker elements): ${baseline.fps.toFixed(1)} frames/s (${baseline.frames} frames in ${baseline.elapsed.toFixed(1)} s)`);
  console.log(`panning, ${DRONES} drones (${render}): ${swarm.fps.toFixed(1)} frames/s (${swarm.frames} frames in ${swarm.elapsed.toFixed(1)} s)`);
  console.log(`ratio ${DRONES} drones / baseline: ${(swarm.fps / baseline.fps).toFixed(2)}`);
} finally {
  await browser.close();
  await bridge?.stop();
  await service?.stop();
  await sim?.stop();
  dropNetwork?.();
  await sample?.close();
}
