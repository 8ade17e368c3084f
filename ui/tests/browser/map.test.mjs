// The map in a real browser against the real backend: the built page served by the headless
// bridge, simulated drones on lab addresses of the runner's own namespace, and the workspace
// service on loopback. The namespace has no internet, so the base map falls back to its
// built-in grid style; a stand-in tile server on loopback shows the normal look.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { launch, bridgeBinary, startBridge, startService, simBinary, startSim, labNetwork } from "./harness.mjs";
import { DEFAULT_SATELLITE, DEFAULT_STREET, serveTiles } from "./maptiles.mjs";

const bridgeBin = bridgeBinary();
const simBin = simBinary();
const skip = !bridgeBin ? "vuzi-bridge is not built" : !simBin ? "vuzi-sim is not built" : process.env.VUZI_UI_NETNS !== "1" ? "not in the runner's namespace" : false;

const key = (s) => s.repeat(32).slice(0, 32);
// Generated names are the ones every workstation gives these keys.
const ROOK = { key: key("3a9"), id: "3A93A93A", name: "North Ridge", at: "10.79.1.11" };
const WREN = { key: key("3b9"), id: "3B93B93B", name: "Falcon-507", at: "10.79.1.12" };
const LARK = { key: key("3c9"), id: "3C93C93C", name: "Vulcan-796", at: "10.79.1.13" };

const drone = (d, extra) => ({
  name: d.id.toLowerCase(),
  hkey: d.key,
  addresses: [d.at],
  ports: [8080],
  interfaces: [{ name: "eth0", cidr: d.at + "/24" }],
  drain_pct_per_min: 0,
  battery_pct: 74,
  ...extra,
});
const FLEET = {
  drones: [
    drone(ROOK, { position: [50.4601, 30.5134] }),
    drone(WREN, { position: [50.4401, 30.5334], flying: false }),
    // Answers its status without any position: it has no marker.
    drone(LARK, { telemetry: "empty" }),
  ],
};

async function signedInPage(browser, bridge, token, email) {
  const page = await browser.ctx.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  page.on("console", (m) => m.type() === "error" && !/Failed to load resource/.test(m.text()) && page.errors.push(m.text()));
  page.requests = [];
  page.on("request", (r) => page.requests.push(r.url()));
  const session = JSON.stringify({ email, org: "Personal Workspace", role: "Owner", expiresAt: null });
  await page.addInitScript(
    ([tok, s]) => {
      if (!localStorage.getItem("norvale-link.session")) {
        localStorage.setItem("norvale.kestrum.token", tok);
        localStorage.setItem("norvale-link.session", s);
        localStorage.setItem("norvale-link.theme", "system");
      }
      // Every address the page goes to, for the checks of where "Manage" leads.
      window.__hashes = [];
      addEventListener("hashchange", () => window.__hashes.push(location.hash));
    },
    [token, session],
  );
  await page.emulateMedia({ colorScheme: "light" });
  return page;
}

const markers = (page, scope = "") => page.locator(`${scope} .map-marker`.trim());
const marker = (page, d, scope = "") => page.locator(`${scope} .map-marker[data-drone="${d.id}"]`.trim());
const mapBox = (page, scope = "") => page.locator(`${scope} .map-box`.trim());

describe("the map against simulated drones", { skip }, () => {
  let service, sim, bridge, browser, page, token, dropNetwork;
  const email = `map.${Date.now().toString(36)}@norvale.example`;

  before(async () => {
    dropNetwork = await labNetwork({ networks: ["10.79.1.1/24"], hosts: [ROOK.at + "/24", WREN.at + "/24", LARK.at + "/24"] });
    sim = await startSim(simBin, FLEET);
    service = await startService();
    token = await service.account(email, "Correct-horse-7");
    // A name given on the service wins over the generated one.
    const named = await service.call("POST", `/api/v1/drones/${ROOK.key}/name/`, { name: ROOK.name }, token);
    assert.equal(named.status, 200);
    bridge = await startBridge(bridgeBin, { serviceUrl: service.url });
    browser = await launch();
    page = await signedInPage(browser, bridge, token, email);
    await page.goto(bridge.url + "index.html#/map");
    await page.waitForSelector(".app");
  });

  after(async () => {
    await browser?.close();
    await bridge?.stop();
    await service?.stop();
    await sim?.stop();
    dropNetwork?.();
  });

  test("markers appear for the drones with a position, with their names; none for a drone without one", async () => {
    await marker(page, ROOK).waitFor({ timeout: 45_000 });
    await marker(page, WREN).waitFor({ timeout: 15_000 });
    assert.equal(await markers(page).count(), 2);
    assert.equal(await marker(page, LARK).count(), 0);
    assert.equal(await marker(page, ROOK).innerText(), ROOK.name);
    assert.equal(await marker(page, WREN).innerText(), WREN.name);
    assert.ok(await marker(page, ROOK).evaluate((el) => el.classList.contains("online")));
    // Two positions: the view fits both.
    const box = await mapBox(page).boundingBox();
    for (const d of [ROOK, WREN]) {
      const b = await marker(page, d).boundingBox();
      assert.ok(b.x > box.x && b.x + b.width < box.x + box.width && b.y > box.y && b.y + b.height < box.y + box.height, `${d.name} inside the view`);
    }
  });

  test("without internet the built-in grid style stands in, quietly", async () => {
    await page.locator('.map-box[data-base="offline"]').waitFor({ timeout: 20_000 });
    await page.locator('.map-box[data-grid]').waitFor();
    await page.getByText("Base map offline — world map and coordinate grid shown").waitFor();
    assert.equal(await page.getByText("© OpenStreetMap contributors").count(), 0);
    assert.ok(page.requests.some((u) => u === DEFAULT_STREET + "/styles/positron"), "the city style was asked for");
    assert.deepEqual(page.errors, []);
    // The markers and their names are still there.
    assert.equal(await markers(page).count(), 2);
  });

  test("the trajectory button shows and hides the line behind the flying drone", async () => {
    const box = mapBox(page);
    await page.waitForFunction(() => document.querySelector(".map-box")?.dataset.trails === "1", null, { timeout: 15_000 });
    const toggle = page.getByRole("button", { name: "Trajectories" });
    assert.equal(await toggle.getAttribute("aria-pressed"), "true");
    await toggle.click();
    assert.equal(await toggle.getAttribute("aria-pressed"), "false");
    assert.equal(await box.getAttribute("data-trails"), "0");
    assert.equal(await page.evaluate(() => localStorage.getItem("norvale-link.trails")), "off");
    await toggle.click();
    assert.equal(await box.getAttribute("data-trails"), "1");
    assert.equal(await page.evaluate(() => localStorage.getItem("norvale-link.trails")), "on");
  });

  test("clicking a marker opens its card; \"Manage\" goes to the drone on the overview", async () => {
    await marker(page, ROOK).click();
    const card = page.locator(`.map-card[data-drone="${ROOK.id}"]`);
    await card.waitFor();
    await card.getByText(ROOK.name, { exact: true }).waitFor();
    await card.getByText("Online", { exact: true }).waitFor();
    await card.getByRole("button", { name: new RegExp(ROOK.at.replace(/\./g, "\\.")) }).waitFor();
    assert.ok(await marker(page, ROOK).evaluate((el) => el.classList.contains("selected")));
    // The card's close button, then open it again from the other marker and back.
    await card.getByRole("button", { name: "Close" }).click();
    assert.equal(await page.locator(".map-card").count(), 0);
    await marker(page, WREN).click();
    await page.locator(`.map-card[data-drone="${WREN.id}"]`).waitFor();
    await marker(page, ROOK).click();
    await card.getByRole("button", { name: "Manage" }).click();
    await page.waitForFunction(() => location.hash === "#/overview");
    assert.ok((await page.evaluate(() => window.__hashes)).includes(`#/overview?drone=${ROOK.id}`));
    await page.locator(".drawer-panel").getByText(ROOK.name).first().waitFor();
    await page.keyboard.press("Escape");
    await page.locator(".drawer-panel").waitFor({ state: "detached" });
  });

  test("the overview's panel shows the online drones; its card's \"Manage\" opens the drawer", async () => {
    await page.goto(bridge.url + "index.html#/overview");
    await marker(page, ROOK, ".map-slot").waitFor({ timeout: 30_000 });
    await marker(page, WREN, ".map-slot").waitFor();
    assert.equal(await markers(page, ".map-slot").count(), 2);
    // The drone without a position is online in the fleet, but not on the map.
    await page.locator(`.fleet-row[data-drone="${LARK.id}"]`).getByText("Online").waitFor();
    assert.equal(await marker(page, LARK, ".map-slot").count(), 0);
    // No layer buttons in the panel; the zoom buttons are there.
    assert.equal(await page.locator(".map-slot .map-layers").count(), 0);
    await page.locator(".map-slot .maplibregl-ctrl-zoom-in").waitFor();
    await marker(page, WREN, ".map-slot").click();
    const card = page.locator(`.map-panel .map-card[data-drone="${WREN.id}"]`);
    await card.waitFor();
    const [c, m] = [await card.boundingBox(), await page.locator(".map-slot").boundingBox()];
    assert.ok(c.y >= m.y + m.height - 1, "the card lies under the panel's map, not over it");
    await card.getByRole("button", { name: "Manage" }).click();
    assert.equal(await page.locator(".map-panel .map-card").count(), 0, "the card closes");
    await page.locator(".drawer-panel").getByText(WREN.name).first().waitFor();
    assert.equal(await page.evaluate(() => location.hash), "#/overview");
  });

  test("switching base map and theme asks for the matching style", async () => {
    await page.goto(bridge.url + "index.html#/map");
    await page.locator('.map-box[data-base="offline"]').waitFor({ timeout: 20_000 });
    const asked = () => page.requests.filter((u) => u.startsWith(DEFAULT_STREET) || u.startsWith(DEFAULT_SATELLITE));
    const seen = async (pred) => {
      for (let i = 0; i < 100 && !asked().some(pred); i++) await page.waitForTimeout(100);
      assert.ok(asked().some(pred), "asked: " + asked().join(", "));
    };
    page.requests.length = 0;
    await page.emulateMedia({ colorScheme: "dark" });
    await seen((u) => u === DEFAULT_STREET + "/styles/dark");
    assert.ok(!asked().some((u) => u.endsWith("/styles/positron")));

    page.requests.length = 0;
    await page.getByRole("button", { name: "Satellite" }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem("norvale-link.basemap")), "satellite");
    await seen((u) => u.startsWith(DEFAULT_SATELLITE + "/ArcGIS/rest/services/World_Imagery/MapServer/tile/"));
    await seen((u) => u.startsWith(DEFAULT_SATELLITE + "/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/"));
    assert.ok(!asked().some((u) => u.startsWith(DEFAULT_STREET)), "no street style for the satellite map");
    // The satellite map is the same on both themes: no style to fetch.
    await page.locator('.map-box[data-base="offline"]').waitFor({ timeout: 20_000 });
    page.requests.length = 0;
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForTimeout(500);
    assert.ok(!asked().some((u) => u.startsWith(DEFAULT_STREET)));

    await page.getByRole("button", { name: "City" }).click();
    await seen((u) => u === DEFAULT_STREET + "/styles/positron");
    await page.locator('.map-box[data-base="offline"]').waitFor({ timeout: 20_000 });
    assert.equal(await markers(page).count(), 2, "the markers stay through every switch");
    assert.deepEqual(page.errors, []);
  });

  test("tile services handed over by the bridge: the normal look, with its credits", async () => {
    const tiles = await serveTiles();
    const other = await startBridge(bridgeBin, { serviceUrl: service.url, args: ["--map-street-origin", tiles.origin, "--map-satellite-origin", tiles.origin] });
    const p = await signedInPage(browser, other, token, email);
    try {
      await p.goto(other.url + "index.html#/map");
      const metas = await p.evaluate(() => [...document.querySelectorAll('meta[name^="vuzi-map-"]')].map((m) => [m.name, m.content]));
      assert.deepEqual(Object.fromEntries(metas), { "vuzi-map-street-origin": tiles.origin, "vuzi-map-satellite-origin": tiles.origin });
      await p.locator('.map-box[data-base="online"]').waitFor({ timeout: 20_000 });
      assert.ok(tiles.requests.includes("/styles/positron"));
      for (const credit of ["© OpenStreetMap contributors", "© OpenMapTiles", "© OpenFreeMap"]) {
        const link = p.getByRole("link", { name: credit });
        assert.equal(await link.getAttribute("target"), "_blank");
        assert.equal(await link.getAttribute("rel"), "noopener noreferrer");
      }
      await p.getByRole("button", { name: "Satellite" }).click();
      await p.getByText("Imagery © Esri, Maxar, Earthstar Geographics").waitFor();
      await p.locator('.map-box[data-base="online"]').waitFor({ timeout: 20_000 });
      assert.ok(tiles.requests.some((u) => u.startsWith("/ArcGIS/rest/services/World_Imagery/MapServer/tile/")));
      assert.equal(await p.getByText("Base map offline — world map and coordinate grid shown").count(), 0);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
      await other.stop();
      await tiles.close();
    }
  });
});

describe("a large fleet on the map", { skip }, () => {
  const COUNT = 120;
  const hex = (i) => (0x5b000 + i).toString(16);
  const drones = Array.from({ length: COUNT }, (_, i) => {
    const k = key(hex(i));
    return { key: k, id: k.slice(0, 8).toUpperCase(), at: `10.79.8.${10 + i}`, lat: 50.43 + Math.floor(i / 12) * 0.004, lng: 30.49 + (i % 12) * 0.006 };
  });
  let sim, bridge, browser, page, dropNetwork, service, token;
  const email = `swarm.${Date.now().toString(36)}@norvale.example`;

  before(async () => {
    dropNetwork = await labNetwork({ networks: ["10.79.8.1/24"], hosts: drones.map((d) => d.at + "/24") });
    sim = await startSim(simBin, {
      drones: drones.map((d) => ({
        name: d.id.toLowerCase(),
        hkey: d.key,
        addresses: [d.at],
        ports: [8080],
        interfaces: [{ name: "eth0", cidr: d.at + "/24" }],
        position: [d.lat, d.lng],
        // Slow circles: their data is laid again every poll cycle, the dots barely move.
        orbit_m: 15,
        speed_ms: 1,
        drain_pct_per_min: 0,
      })),
    });
    service = await startService();
    token = await service.account(email, "Correct-horse-7");
    bridge = await startBridge(bridgeBin, { serviceUrl: service.url });
    browser = await launch();
    page = await signedInPage(browser, bridge, token, email);
    await page.goto(bridge.url + "index.html#/map");
  });

  after(async () => {
    await browser?.close();
    await bridge?.stop();
    await service?.stop();
    await sim?.stop();
    dropNetwork?.();
  });

  test("above a hundred drones the map draws them itself, and a click still opens the card", async () => {
    await page.waitForFunction((n) => document.querySelector(".map-box")?.dataset.markers === String(n), COUNT, { timeout: 60_000 });
    assert.equal(await page.locator(".map-box").getAttribute("data-render"), "symbols");
    assert.equal(await markers(page).count(), 0, "no marker elements");
    const target = drones[57];
    // Where the map draws a drone now, from the map's own data.
    const where = (id) =>
      page.evaluate((id) => {
        const box = document.querySelector(".map-box");
        const m = box.vuziMap;
        const f = m.querySourceFeatures("vuzi-drones").find((x) => x.properties.id === id);
        const p = m.project(f.geometry.coordinates);
        const r = box.getBoundingClientRect();
        return { x: r.x + p.x, y: r.y + p.y };
      }, id);
    await page.waitForFunction((id) => {
      const m = document.querySelector(".map-box").vuziMap;
      return m.querySourceFeatures("vuzi-drones").some((f) => f.properties.id === id) && m.loaded();
    }, target.id, { timeout: 20_000 });
    // Its neighbours' names overlap its dot here: the click picks the drone whose dot is
    // nearest. The poll cycle lays the drones' data again all the while; no click may miss.
    for (let round = 0; round < 3; round++) {
      const at = await where(target.id);
      await page.mouse.click(at.x, at.y);
      const card = page.locator(`.map-card[data-drone="${target.id}"]`);
      await card.waitFor({ timeout: 3000 });
      await card.getByRole("button", { name: "Close" }).click();
      await page.waitForTimeout(900);
    }
    // A name under its dot selects the drone too (the bottom row: nothing below it).
    const bottom = drones[3];
    const at = await where(bottom.id);
    await page.mouse.click(at.x, at.y + 17 + 4 + 9);
    const card = page.locator(`.map-card[data-drone="${bottom.id}"]`);
    await card.waitFor({ timeout: 3000 });
    await card.getByRole("button", { name: "Manage" }).waitFor();
    assert.deepEqual(page.errors, []);
  });
});
