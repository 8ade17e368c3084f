// Screenshots of the built page for a look by eye:
//   node tests/browser/shot.mjs OUT_DIR URL_OR_- HASH... [--theme dark] [--lang UA] [--width 1280]
//        [--height 860] [--basemap city|satellite] [--mock-tiles] [--wait MS] [--click SELECTOR]...
// With "-" as URL the built page is served in sample mode. --mock-tiles answers the tile
// services' requests with stand-ins (maptiles.mjs), for the base map's normal look.
import { launch, serveDist } from "./harness.mjs";
import { routeTiles } from "./maptiles.mjs";

const args = process.argv.slice(2);
const out = args.shift();
let url = args.shift();
const opt = (name, def) => {
  const i = args.indexOf(name);
  if (i < 0) return def;
  const v = args[i + 1];
  args.splice(i, 2);
  return v;
};
const theme = opt("--theme", "light");
const lang = opt("--lang", "EN");
const width = Number(opt("--width", "1280"));
const height = Number(opt("--height", "860"));
const basemap = opt("--basemap", "city");
const wait = Number(opt("--wait", "1200"));
const flag = (name) => {
  const i = args.indexOf(name);
  if (i >= 0) args.splice(i, 1);
  return i >= 0;
};
const mockTiles = flag("--mock-tiles");
const clicks = [];
for (let c = opt("--click", null); c !== null; c = opt("--click", null)) clicks.push(c);
const served = url === "-" ? await serveDist() : null;
if (served) url = served.url;
const browser = await launch({ viewport: { width, height } });
for (const hash of args) {
  const page = await browser.ctx.newPage();
  if (mockTiles) await routeTiles(page);
  await page.addInitScript(
    ([th, lg, bm]) => {
      localStorage.setItem("norvale-link.theme", th);
      localStorage.setItem("norvale-link.lang", lg);
      localStorage.setItem("norvale-link.basemap", bm);
    },
    [theme, lang, basemap],
  );
  await page.goto(url + (url.endsWith("/") ? "index.html" : "") + hash);
  await page.waitForTimeout(wait);
  for (const selector of clicks) {
    await page.locator(selector).first().click();
    await page.waitForTimeout(400);
  }
  const name = `${out}/${hash.replace(/[^a-z0-9]+/gi, "_")}-${theme}-${lang}-${width}${mockTiles ? "-" + basemap : ""}.png`;
  await page.screenshot({ path: name, fullPage: true });
  console.log(name);
  await page.close();
}
await browser.close();
await served?.close();
