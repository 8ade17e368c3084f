// Screenshots of the built page for a look by eye:
//   node tests/browser/shot.mjs OUT_DIR URL_OR_- HASH... [--theme dark] [--lang UA] [--width 1280] [--session]
// With "-" as URL the built page is served in sample mode.
import { launch, serveDist } from "./harness.mjs";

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
const served = url === "-" ? await serveDist() : null;
if (served) url = served.url;
const browser = await launch({ viewport: { width, height } });
for (const hash of args) {
  const page = await browser.ctx.newPage();
  await page.addInitScript(
    ([th, lg]) => {
      localStorage.setItem("norvale-link.theme", th);
      localStorage.setItem("norvale-link.lang", lg);
    },
    [theme, lang],
  );
  await page.goto(url + (url.endsWith("/") ? "index.html" : "") + hash);
  await page.waitForTimeout(1200);
  const name = `${out}/${hash.replace(/[^a-z0-9]+/gi, "_")}-${theme}-${lang}-${width}.png`;
  await page.screenshot({ path: name, fullPage: true });
  console.log(name);
  await page.close();
}
await browser.close();
await served?.close();
