// Benchmark of the page's first paint. Prints:
//  - the gzipped size of the JavaScript and CSS the built page loads before its first paint
//    (the map library must not be among them: it loads only when a map is shown);
//  - the median time to first contentful paint of the built page and of a bare Vite React
//    page built in the same run, both in headless Chromium, one after the other in pairs, and
//    their ratio (of the medians, and the median of the pairs' ratios);
//  - the same for the page's first screen: the frame in which its script's first drawing
//    replaced the start-up splash that index.html carries.
// Run from ui/ after `npm run build`:  node ../bench/ui/first-paint.mjs [runs]
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, readFileSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { createRequire } from "node:module";

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, "../../ui");
const { serveDist, CHROMIUM_ARGS } = await import(join(ui, "tests/browser/harness.mjs"));
const { chromium } = createRequire(join(ui, "package.json"))("playwright-core");
const runs = Number(process.argv[2] ?? 9);
const dist = join(ui, "dist");
if (!existsSync(join(dist, "index.html"))) throw new Error("build the page first (npm run build in ui/)");

// 1. What the first paint needs.
const html = readFileSync(join(dist, "index.html"), "utf8");
const refs = [...html.matchAll(/<(?:script[^>]*\bsrc|link[^>]*\bhref)="([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
let js = 0;
let css = 0;
for (const ref of refs) {
  const size = gzipSync(readFileSync(join(dist, ref.replace(/^\.?\//, "")))).length;
  if (ref.endsWith(".css")) css += size;
  else js += size;
}
// The map library announces itself in its bundle's licence banner and class names.
const mapInFirstPaint = refs.some((r) => /maplibre/i.test(r) || /maplibregl|maplibre-gl/.test(readFileSync(join(dist, r.replace(/^\.?\//, "")), "utf8")));
console.log(`first paint loads ${refs.length} files: JavaScript ${(js / 1024).toFixed(1)} KiB gzipped, CSS ${(css / 1024).toFixed(1)} KiB gzipped`);
console.log(`map library in the first paint: ${mapInFirstPaint ? "yes" : "no"}`);

// 2. The baseline: a bare React page built by the same Vite.
const bareSrc = join(ui, ".bench-bare");
const bareOut = join(ui, ".bench-bare-dist");
rmSync(bareSrc, { recursive: true, force: true });
cpSync(join(here, "bare"), bareSrc, { recursive: true });
execFileSync(join(ui, "node_modules/.bin/vite"), ["build", bareSrc, "--outDir", bareOut, "--emptyOutDir"], { cwd: ui, stdio: "inherit" });

const page = await serveDist(dist);
const bare = await serveDist(bareOut);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });

// Notes the frame in which the splash inside #root gave way to the page's own drawing (a page
// without a splash: the frame in which #root first got children).
function watchFirstScreen() {
  const seen = () => {
    const root = document.getElementById("root");
    return root !== null && root.firstElementChild !== null && !root.querySelector(".boot-splash");
  };
  new MutationObserver((_, obs) => {
    if (!seen()) return;
    obs.disconnect();
    requestAnimationFrame((t) => {
      window.__firstScreen = t;
    });
  }).observe(document, { childList: true, subtree: true });
}

async function paints(url) {
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await ctx.addInitScript(watchFirstScreen);
  const p = await ctx.newPage();
  await p.goto(url);
  const t = await p.evaluate(
    () =>
      new Promise((res) => {
        const find = () => performance.getEntriesByName("first-contentful-paint")[0];
        const e = find();
        if (e) return res(e.startTime);
        new PerformanceObserver(() => find() && res(find().startTime)).observe({ type: "paint", buffered: true });
      }),
  );
  await p.waitForFunction(() => window.__firstScreen !== undefined);
  const screen = await p.evaluate(() => window.__firstScreen);
  await ctx.close();
  return { fcp: t, screen };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ours = [];
const base = [];
await paints(page.url + "index.html#/overview"); // warm the browser once
for (let i = 0; i < runs; i++) {
  base.push(await paints(bare.url + "index.html"));
  ours.push(await paints(page.url + "index.html#/overview"));
}
await browser.close();
await page.close();
await bare.close();
rmSync(bareSrc, { recursive: true, force: true });
rmSync(bareOut, { recursive: true, force: true });

for (const [what, key] of [["first contentful paint", "fcp"], ["first screen drawn by the script", "screen"]]) {
  const a = median(ours.map((r) => r[key]));
  const b = median(base.map((r) => r[key]));
  console.log(`${what}, median of ${runs}: page ${a.toFixed(1)} ms, bare React page ${b.toFixed(1)} ms`);
  console.log(`  ratio page/bare: ${(a / b).toFixed(2)} of the medians, ${median(ours.map((r, i) => r[key] / base[i][key])).toFixed(2)} as the median of the paired runs`);
}
