import { serveDist, CHROMIUM_ARGS } from "./tests/browser/harness.mjs";
import { chromium } from "playwright-core";
const srv = await serveDist();
const b = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
async function one(block) {
  const ctx = await b.newContext(); const p = await ctx.newPage();
  if (block) await p.route(/\.(woff2?)$/, (r) => r.abort());
  await p.goto(srv.url + "index.html#/overview");
  const t = await p.evaluate(() => new Promise((res) => { const f = () => performance.getEntriesByName("first-contentful-paint")[0]; if (f()) return res(f().startTime); new PerformanceObserver(() => f() && res(f().startTime)).observe({ type: "paint", buffered: true }); }));
  const nav = await p.evaluate(() => { const n = performance.getEntriesByType("navigation")[0]; return [n.responseEnd, n.domContentLoadedEventEnd]; });
  await ctx.close(); return [t, ...nav].map(Math.round);
}
for (let i = 0; i < 5; i++) console.log(await one(false));
await b.close(); await srv.close();
