// Map areas saved for use without internet, in a real browser against the real bridge: a
// stand-in tile server on loopback of the runner's namespace serves a vector street map and
// imagery; the page saves an area through the bridge into the bridge's data folder; then
// the tile server goes away and the page is loaded again.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { launch, bridgeBinary, startBridge, startService } from "../harness.mjs";
import { serveTiles, VECTOR_COLOURS } from "../maptiles.mjs";

const bridgeBin = bridgeBinary();
const skip = !bridgeBin ? "vuzi-bridge is not built" : process.env.VUZI_UI_NETNS !== "1" ? "not in the runner's namespace" : false;
const SHOTS = process.env.VUZI_UI_SHOTS;

// Podil, in Kyiv: the area saved, and a view on the Black Sea coast far outside it.
const AREA = { center: [30.515, 50.462], zoom: 13.4 };
const COAST = { center: [33.5, 45.2], zoom: 5.2 };

const hex = (c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));

/** Colours drawn on the map's canvas: how many pixels are near each colour wanted. */
async function pixelsNear(page, colours, tolerance = 6) {
  return page.evaluate(
    async ([wanted, tol]) => {
      const map = document.querySelector(".map-box").vuziMap;
      await new Promise((r) => (map.loaded() && !map.isMoving() ? r() : map.once("idle", r)));
      // Read while the frame is still in the drawing buffer.
      const url = await new Promise((r) => {
        map.once("render", () => r(map.getCanvas().toDataURL("image/png")));
        map.triggerRepaint();
      });
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext("2d");
      ctx.drawImage(img, 0, 0);
      const data = ctx.getImageData(0, 0, c.width, c.height).data;
      const counts = wanted.map(() => 0);
      const distinct = new Set();
      for (let i = 0; i < data.length; i += 4) {
        distinct.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        wanted.forEach((w, k) => {
          if (Math.abs(data[i] - w[0]) <= tol && Math.abs(data[i + 1] - w[1]) <= tol && Math.abs(data[i + 2] - w[2]) <= tol) counts[k]++;
        });
      }
      return { counts, distinct: distinct.size, total: data.length / 4 };
    },
    [colours.map(hex), tolerance],
  );
}

const jump = (page, view) => page.evaluate((v) => document.querySelector(".map-box").vuziMap.jumpTo(v), view);
const mapsFolder = (bridge) => join(bridge.dataHome, "com.norvale.vuzi", "maps");
const files = (bridge) => (existsSync(mapsFolder(bridge)) ? readdirSync(mapsFolder(bridge)).sort() : []);

describe("saving map areas for use without internet", { skip }, () => {
  let tiles, service, bridge, browser, page, token;
  const email = `offline.${Date.now().toString(36)}@norvale.example`;
  const tileAnswers = [];

  before(async () => {
    tiles = await serveTiles({ vector: true });
    service = await startService();
    token = await service.account(email, "Correct-horse-7");
    bridge = await startBridge(bridgeBin, { serviceUrl: service.url, args: ["--map-street-origin", tiles.origin, "--map-satellite-origin", tiles.origin] });
    browser = await launch();
    page = await browser.ctx.newPage();
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    page.on("response", (r) => r.url().includes("/offline/") && tileAnswers.push([r.url(), r.status()]));
    const session = JSON.stringify({ email, org: "Personal Workspace", role: "Owner", expiresAt: null });
    await page.addInitScript(
      ([tok, s]) => {
        if (!localStorage.getItem("norvale-link.session")) {
          localStorage.setItem("norvale.kestrum.token", tok);
          localStorage.setItem("norvale-link.session", s);
          localStorage.setItem("norvale-link.theme", "light");
        }
      },
      [token, session],
    );
    await page.goto(bridge.url + "index.html#/map");
    await page.locator('.map-box[data-base="online"]').waitFor({ timeout: 30_000 });
  });

  after(async () => {
    await browser?.close();
    await bridge?.stop();
    await service?.stop();
    await tiles?.close();
  });

  const panel = () => page.getByRole("region", { name: "Offline areas" });

  test("the chosen area's count and size show before anything is fetched; too much is refused", async () => {
    await jump(page, { center: [30.5, 50.45], zoom: 4 });
    await page.getByRole("button", { name: "Offline areas" }).click();
    await panel().getByLabel("Deepest zoom").selectOption("16");
    await panel().getByText(/Too many tiles: at most 100,000/).waitFor();
    assert.ok(await panel().getByRole("button", { name: "Save area" }).isDisabled());
    await jump(page, AREA);
    await panel().getByLabel("Deepest zoom").selectOption("14");
    await panel().getByText(/^\d[\d,]* tiles, about /).waitFor();
    assert.equal(await panel().getByRole("alert").count(), 0);
    assert.ok(!(await panel().getByRole("button", { name: "Save area" }).isDisabled()));
    // Choosing begins no save: nothing is written yet.
    assert.deepEqual(files(bridge), []);
  });

  test("a small area is saved: the progress reaches its end and the area is listed with its file", async () => {
    await panel().getByLabel("Name", { exact: true }).fill("Podil");
    const fetchedBefore = tiles.requests.filter((p) => p.startsWith("/planet/v1/14/")).length;
    await panel().getByRole("button", { name: "Save area" }).click();
    const bar = panel().getByRole("progressbar");
    await panel().getByText("Saved “Podil”").waitFor({ timeout: 120_000 });
    const [now, max] = await Promise.all([bar.getAttribute("aria-valuenow"), bar.getAttribute("aria-valuemax")]);
    assert.equal(now, max);
    assert.ok(Number(max) > 20, `files planned: ${max}`);
    assert.ok(tiles.requests.filter((p) => p.startsWith("/planet/v1/14/")).length > fetchedBefore, "the deepest tiles were fetched");
    assert.ok(tiles.requests.some((p) => p.startsWith("/ArcGIS/rest/services/World_Imagery/MapServer/tile/")));
    const saved = panel().getByRole("list", { name: "Saved areas" }).getByRole("listitem");
    await saved.filter({ hasText: "Podil" }).waitFor();
    assert.equal(await saved.count(), 1);
    const onDisk = files(bridge);
    assert.equal(onDisk.length, 1, onDisk.join(" "));
    assert.match(onDisk[0], /^[0-9a-f]{16}\.mbtiles$/);
  });

  test("a cancelled save leaves nothing: not listed, no file", async () => {
    tiles.delay(150);
    try {
      await jump(page, { center: [30.7, 50.3], zoom: 12.5 });
      await panel().getByLabel("Name", { exact: true }).fill("Cancelled");
      await panel().getByLabel("Deepest zoom").selectOption("15");
      await panel().getByRole("button", { name: "Save area" }).click();
      await page.waitForFunction(() => Number(document.querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow")) > 5, null, { timeout: 30_000 });
      assert.equal(files(bridge).filter((f) => f.endsWith(".part")).length, 1, "the save writes its partial file");
      await panel().getByRole("button", { name: "Cancel" }).click();
      await panel().getByRole("progressbar").waitFor({ state: "detached" });
      // The save's own line may go a frame after its progress bar.
      await panel().getByText("Cancelled").waitFor({ state: "detached", timeout: 5_000 });
      assert.equal(await panel().getByRole("list", { name: "Unfinished saves" }).count(), 0);
      assert.equal(await panel().getByRole("list", { name: "Saved areas" }).getByRole("listitem").count(), 1);
      assert.deepEqual(files(bridge).filter((f) => !f.endsWith(".mbtiles")), []);
    } finally {
      tiles.delay(0);
    }
  });

  test("a paused save is never offered as saved, and resumes to the end", async () => {
    tiles.delay(120);
    await jump(page, { center: [30.62, 50.41], zoom: 12.6 });
    await panel().getByLabel("Name", { exact: true }).fill("Darnytsia");
    await panel().getByLabel("Deepest zoom").selectOption("14");
    await panel().getByRole("button", { name: "Save area" }).click();
    await page.waitForFunction(() => Number(document.querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow")) > 5, null, { timeout: 30_000 });
    await panel().getByRole("button", { name: "Pause" }).click();
    const unfinished = panel().getByRole("list", { name: "Unfinished saves" });
    await unfinished.getByText("Darnytsia").waitFor();
    assert.equal(await panel().getByRole("list", { name: "Saved areas" }).getByText("Darnytsia").count(), 0);
    tiles.delay(0);
    await unfinished.getByRole("button", { name: "Resume" }).click();
    await panel().getByText("Saved “Darnytsia”").waitFor({ timeout: 120_000 });
    await panel().getByRole("list", { name: "Saved areas" }).getByText("Darnytsia").waitFor();
    assert.equal(await panel().getByRole("list", { name: "Unfinished saves" }).count(), 0);
    // Delete it again: the offline checks below look at one area.
    const row = panel().getByRole("list", { name: "Saved areas" }).getByRole("listitem").filter({ hasText: "Darnytsia" });
    await row.getByRole("button", { name: "Delete" }).click();
    await row.locator(".offline-confirm").getByRole("button", { name: "Delete" }).click();
    await row.waitFor({ state: "detached" });
    assert.equal(files(bridge).length, 1);
  });

  test("without the tile service the saved area renders from its archive, the world layer elsewhere", async () => {
    await tiles.close();
    tileAnswers.length = 0;
    await page.reload();
    await page.locator('.map-box[data-base="offline"][data-world="true"][data-saved-areas="1"]').waitFor({ timeout: 40_000 });
    await jump(page, AREA);
    await page.locator('.map-box[data-offline-view="saved"]').waitFor({ timeout: 10_000 });
    await page.getByText("Base map offline — saved area “Podil” shown").waitFor();
    const c = VECTOR_COLOURS.positron;
    const inArea = await pixelsNear(page, [c.water, c.park, c.built]);
    assert.ok(
      inArea.counts.every((n) => n > 500),
      `the saved street map is drawn (water, woods, land pixels: ${inArea.counts.join(", ")})`,
    );
    assert.ok(
      tileAnswers.some(([u, s]) => /\/offline\/[0-9a-f]{16}\/t\/13\//.test(u) && s === 200),
      "its tiles are answered on the page's own origin",
    );
    if (SHOTS) await shots(page, "offline-saved");

    await jump(page, COAST);
    await page.locator('.map-box[data-offline-view="world"]').waitFor({ timeout: 10_000 });
    await page.getByText("Base map offline — world map and coordinate grid shown").waitFor();
    const world = await pixelsNear(page, ["#f3f2ee", "#d9e4ee", "#93a3b5"], 12);
    assert.ok(world.counts[0] > 5000 && world.counts[1] > 5000, `land and sea (${world.counts.join(", ")})`);
    assert.ok(world.counts[2] > 50, `coastline (${world.counts[2]})`);
    if (SHOTS) await shots(page, "offline-world");
    assert.deepEqual(page.errors, []);
  });

  test("deleting an area removes its file", async () => {
    const row = panel().getByRole("list", { name: "Saved areas" }).getByRole("listitem").filter({ hasText: "Podil" });
    if (!(await panel().count())) await page.getByRole("button", { name: "Offline areas" }).click();
    await row.getByRole("button", { name: "Delete" }).click();
    await row.getByText(/Delete “Podil”\?/).waitFor();
    await row.locator(".offline-confirm").getByRole("button", { name: "Delete" }).click();
    await panel().getByText("No saved areas yet.").waitFor();
    assert.deepEqual(files(bridge), []);
  });
});

/** The offline map in both themes and both languages, for looking at. */
async function shots(page, name) {
  await mkdir(SHOTS, { recursive: true });
  for (const lang of ["EN", "UA"])
    for (const theme of ["light", "dark"]) {
      await page.evaluate(
        ([l, t]) => {
          localStorage.setItem("norvale-link.lang", l);
          localStorage.setItem("norvale-link.theme", t);
        },
        [lang, theme],
      );
      const view = await page.evaluate(() => {
        const m = document.querySelector(".map-box").vuziMap;
        return { center: m.getCenter().toArray(), zoom: m.getZoom() };
      });
      await page.reload();
      await page.locator('.map-box[data-base="offline"][data-world="true"]').waitFor({ timeout: 40_000 });
      await jump(page, view);
      await page.waitForTimeout(1500);
      await page.screenshot({ path: join(SHOTS, `${name}-${theme}-${lang}.png`) });
    }
  await page.evaluate(() => {
    localStorage.setItem("norvale-link.lang", "EN");
    localStorage.setItem("norvale-link.theme", "light");
  });
  await page.reload();
  await page.locator('.map-box[data-base="offline"][data-world="true"]').waitFor({ timeout: 40_000 });
}
