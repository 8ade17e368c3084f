// The fleet pages in a real browser against the real backend: the built page served by the
// headless bridge, simulated drones on lab addresses of the runner's own namespace, and the
// workspace service on loopback. Discovery sweeps only these addresses.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { launch, bridgeBinary, startBridge, startService, simBinary, startSim, labNetwork } from "./harness.mjs";

const bridgeBin = bridgeBinary();
const simBin = simBinary();
const skip = !bridgeBin ? "vuzi-bridge is not built" : !simBin ? "vuzi-sim is not built" : process.env.VUZI_UI_NETNS !== "1" ? "not in the runner's namespace" : false;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const key = (part) => part.repeat(Math.ceil(32 / part.length)).slice(0, 32);
const eth = (a) => ({ name: "eth0", cidr: a + "/24" });
const wlan = (a) => ({ name: "wlan0", cidr: a + "/24" });
const APP = ["10.78.1.1", "10.78.2.1"];
const calm = { drain_pct_per_min: 0, battery_pct: 80, cpu_temp_c: 40, sd_locked: true, password: "pw", position: [50.4501, 30.5234] };

// Names are the ones every workstation gives these keys.
const D = {
  ash: { key: key("a11ce5"), id: "A11CE5A1", name: "Lancer-458" },
  birch: { key: key("b1cc5"), id: "B1CC5B1C", name: "Vector-327" },
  cedar: { key: key("cedaa"), id: "CEDAACED", name: "Vulcan-372" },
  dune: { key: key("d0e5"), id: "D0E5D0E5", name: "Vertex-468" },
  elm: { key: key("e1"), id: "E1E1E1E1", name: "Vertex-484" },
  fir: { key: key("f1f0"), id: "F1F0F1F0", name: "Vulcan-100" },
  gale: { key: key("9a1e"), id: "9A1E9A1E", name: "Merlin-692" },
};
const ASH = ["10.78.1.11", "10.78.2.11"];
const PUBLIC_HOST = "203.0.113.50";

function fleetFile() {
  const trusted = (addrs) => ({ unlocked: [...APP, ...addrs] });
  const drone = (n, addresses, extra = {}) => ({
    name: n,
    hkey: D[n].key,
    addresses,
    ports: [8080],
    interfaces: addresses.filter((a) => a.startsWith("10.78.")).map((a) => (a.startsWith("10.78.2.") ? wlan(a) : eth(a))),
    ...calm,
    ...trusted(addresses),
    ...extra,
  });
  return {
    drones: [
      drone("ash", ASH),
      drone("birch", ["10.78.1.12"], { battery_pct: 15, cpu_temp_c: 66, password: undefined, unlocked: [], sd_locked: false }),
      drone("cedar", ["10.78.1.13"], { mavlink: false, has_camera: false }),
      drone("dune", ["10.78.1.14"], { faults: { "/quality": "status:503" } }),
      drone("elm", ["10.78.1.15"]),
      drone("fir", ["10.78.1.16"], { faults: { ":8080": "silent" } }),
      drone("gale", [PUBLIC_HOST]),
    ],
  };
}

let service, sim, bridge, browser, page, token, dropNetwork;
const email = `pilot.${Date.now().toString(36)}@norvale.example`;
const requests = [];
/** The commands the page sent to the bridge since `since`, alone or in batches. */
const commandsSent = (since) =>
  requests
    .filter((r) => r.at >= since && r.url.startsWith(bridge.url + "invoke"))
    .flatMap((r) => {
      const path = new URL(r.url).pathname;
      if (path === "/invoke") return JSON.parse(r.body).calls.map((c) => ({ cmd: c.cmd, args: c.args ?? {} }));
      return [{ cmd: decodeURIComponent(path.slice("/invoke/".length)), args: JSON.parse(r.body || "{}") }];
    });

describe("the fleet against simulated drones", { skip }, () => {
  before(async () => {
    dropNetwork = await labNetwork({
      networks: ["10.78.1.1/24", "10.78.2.1/24"],
      hosts: ["10.78.1.11/24", "10.78.2.11/24", "10.78.1.12/24", "10.78.1.13/24", "10.78.1.14/24", "10.78.1.15/24", "10.78.1.16/24", PUBLIC_HOST + "/32"],
    });
    sim = await startSim(simBin, fleetFile());
    service = await startService();
    bridge = await startBridge(bridgeBin, { serviceUrl: service.url });
    token = await service.account(email, "Correct-horse-7");
    browser = await launch();
    page = await browser.ctx.newPage();
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    page.on("request", (r) => requests.push({ at: Date.now(), url: r.url(), body: r.postData() ?? "" }));
    const session = JSON.stringify({ email, org: "Personal Workspace", role: "Owner", expiresAt: null });
    await page.addInitScript(
      ([tok, s]) => {
        if (!localStorage.getItem("norvale-link.session")) {
          localStorage.setItem("norvale.kestrum.token", tok);
          localStorage.setItem("norvale-link.session", s);
        }
      },
      [token, session],
    );
    await page.goto(bridge.url + "index.html#/overview");
    await page.waitForSelector(".app");
  });

  after(async () => {
    await browser?.close();
    await bridge?.stop();
    await service?.stop();
    await sim?.stop();
    dropNetwork?.();
  });

  const row = (d) => page.locator(`.fleet-row[data-drone="${d.id}"]`);
  const rows = () => page.locator(".fleet-row");
  /** Every listed drone in the table. */
  const expand = async () => {
    await rows().first().waitFor({ timeout: 30_000 });
    const more = page.getByRole("button", { name: /^Show all \d+$/ });
    if (await more.count()) await more.click();
  };

  test("drones appear with their names and flags; six drones show five rows and \"Show all 6\"", async () => {
    await page.getByRole("button", { name: "Show all 6" }).waitFor({ timeout: 30_000 });
    assert.equal(await rows().count(), 5);
    await page.getByRole("button", { name: "Show all 6" }).click();
    await page.getByRole("button", { name: "Show fewer" }).waitFor();
    assert.equal(await rows().count(), 6);
    for (const d of [D.ash, D.birch, D.cedar, D.dune, D.elm, D.fir]) {
      await row(d).getByRole("button", { name: d.name, exact: true }).waitFor();
    }
    // Flags come with the first status answer: two shown, then "+N" for the rest.
    const birchFlags = row(D.birch).locator(".col-flags");
    await birchFlags.getByText("Low battery").waitFor({ timeout: 15_000 });
    const shown = await birchFlags.locator(".flag").allTextContents();
    assert.deepEqual(shown.slice(0, 2), ["Low battery", "Overheating"]);
    const rest = (await birchFlags.locator(".flag-more").getAttribute("title")).split(" · ");
    assert.deepEqual(shown.slice(2), [`+${rest.length}`]);
    // The sweep measures each route's latency: on a very busy machine it may find the link
    // weak, the one flag the lab does not fix.
    assert.deepEqual(rest.filter((f) => f !== "Weak link"), ["No password", "SD open"]);
    await birchFlags.click();
    assert.deepEqual(await birchFlags.locator(".flag").allTextContents(), ["Low battery", "Overheating", ...rest]);
    assert.equal(await page.locator(".drawer-panel").count(), 0, "the flags open no drawer");
    await birchFlags.press("Enter");
    assert.equal(await birchFlags.locator(".flag").count(), 3);
    await row(D.cedar).getByText("No MAVLink").waitFor();
    assert.deepEqual(await row(D.cedar).locator(".flag").allTextContents(), ["No MAVLink", "No camera"]);
    await row(D.ash).getByText("All good").waitFor();
    assert.equal(await row(D.birch).locator(".battery-pct").textContent(), "15%");
    assert.equal(await row(D.birch).locator(".battery").getAttribute("data-tone"), "red");
    // A drone whose module service hangs is listed, with nothing said about it until it answers.
    assert.equal(await row(D.fir).locator(".col-flags").innerText(), "—");
    assert.equal(await row(D.fir).locator(".drone-sub").innerText(), "Discovering modules...");
    await page.getByRole("button", { name: "Show fewer" }).click();
    assert.equal(await rows().count(), 5);
  });

  test("a route chip pins the route of that drone on this page", async () => {
    await expand();
    const chips = row(D.ash).locator(".chip");
    await chips.nth(1).waitFor();
    assert.deepEqual(await chips.locator(".mono").allTextContents(), ASH);
    assert.deepEqual(await chips.evaluateAll((cs) => cs.map((c) => c.getAttribute("aria-pressed"))), ["true", "false"]);
    assert.match(await chips.nth(1).getAttribute("title"), /^Wi-Fi · wlan0 · 10\.78\.2\.11$/);
    const badge = row(D.ash).getByRole("button", { name: "Corvel" });
    assert.equal(await badge.getAttribute("title"), "Corvel — 10.78.1.11:8080");
    await chips.nth(1).click();
    assert.deepEqual(await chips.evaluateAll((cs) => cs.map((c) => c.getAttribute("aria-pressed"))), ["false", "true"]);
    assert.equal(await badge.getAttribute("title"), "Corvel — 10.78.2.11:8080");
    assert.equal(await page.locator(".drawer-panel").count(), 0);
    // The link filter follows the pinned route.
    await page.getByRole("button", { name: "Vuzi", exact: true }).click();
    await page.getByRole("option", { name: "Wi-Fi" }).click();
    assert.equal(await rows().count(), 1);
    await page.getByRole("button", { name: "Clear", exact: true }).click();
    assert.equal(await rows().count(), 6);
  });

  test("/overview?drone=ID opens that drone's drawer and leaves the address", async () => {
    await page.evaluate((id) => (location.hash = "#/overview?drone=" + id), D.cedar.id);
    const drawer = page.getByRole("dialog", { name: D.cedar.name });
    await drawer.waitFor();
    await page.waitForFunction(() => location.hash === "#/overview");
    assert.ok(await drawer.getByText("No MAVLink").isVisible());
    assert.ok(await drawer.getByTestId("drawer-camera").isDisabled(), "no camera: no camera view");
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "detached" });
    await page.evaluate(() => (location.hash = "#/overview?drone=NOSUCH00"));
    await page.waitForFunction(() => location.hash === "#/overview");
    assert.equal(await page.locator(".drawer-panel").count(), 0);
  });

  test("the camera shows the stream, and falls back to stills when the stream is refused", async () => {
    await expand();
    const openCamera = async (d) => {
      await row(d).locator(".col-status").click();
      await page.getByTestId("drawer-camera").click();
      await page.getByRole("dialog", { name: "Live video" }).waitFor();
    };
    const picture = () => page.locator(".camera-img.shown");
    const since = Date.now();
    await openCamera(D.ash);
    await picture().waitFor({ timeout: 8_000 });
    assert.equal(await picture().getAttribute("data-mode"), "stream");
    assert.ok(await page.evaluate(() => document.querySelector(".camera-img").naturalWidth > 0));
    await sleep(4_500);
    assert.equal(await picture().getAttribute("data-mode"), "stream");
    assert.deepEqual(requests.filter((r) => r.at >= since && r.url.includes("/camera?t=")).map((r) => r.url), [], "a working stream is never polled for stills");
    // The picture comes through the bridge's relay on the page's own origin, never from the drone's address.
    assert.ok(requests.some((r) => r.at >= since && r.url.startsWith(bridge.url + "relay/") && r.url.endsWith("/quality")));
    assert.deepEqual(requests.filter((r) => r.at >= since && r.url.includes("10.78.")).map((r) => r.url), []);
    await page.keyboard.press("Escape");

    await openCamera(D.dune);
    await page.locator(".camera-img[data-mode=stills]").waitFor({ state: "attached", timeout: 3_000 });
    await picture().waitFor({ timeout: 8_000 });
    assert.match(await picture().getAttribute("src"), /^\/relay\/[0-9a-f]{32}\/camera\?t=\d+$/);
    const first = await picture().getAttribute("src");
    await page.waitForFunction((src) => document.querySelector(".camera-img.shown")?.getAttribute("src") !== src, first);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Live video" }).waitFor({ state: "detached" });
  });

  test("a drone whose module service hangs never holds up the others' polls", async () => {
    const since = Date.now();
    await sleep(12_000);
    const polls = (address) => commandsSent(since).filter((c) => c.cmd === "poll_drone" && c.args.addresses?.includes(address)).length;
    assert.ok(polls("10.78.1.12") >= 4, `birch polled ${polls("10.78.1.12")} times in 12 s`);
    assert.ok(polls("10.78.1.16") <= 2, `fir polled ${polls("10.78.1.16")} times in 12 s`);
  });

  test("a drone that stops answering goes offline, and comes back", async () => {
    await expand();
    const status = row(D.elm).locator(".col-status .pill");
    assert.equal(await status.textContent(), "Online");
    await sim.control("elm", { power: "off" });
    await page.waitForFunction((id) => document.querySelector(`.fleet-row[data-drone="${id}"] .col-status .pill`)?.textContent === "Offline", D.elm.id, { timeout: 90_000 });
    assert.equal(await status.getAttribute("title"), "Not answering on any route");
    assert.match(await row(D.elm).locator(".status-cell .small").textContent(), /^\d+ min ago$/);
    assert.deepEqual(await row(D.elm).locator(".chip").evaluateAll((cs) => cs.map((c) => c.disabled)), [true]);
    await sim.control("elm", { power: "on" });
    await page.waitForFunction((id) => document.querySelector(`.fleet-row[data-drone="${id}"] .col-status .pill`)?.textContent === "Online", D.elm.id, { timeout: 30_000 });
  });

  test("a drone whose telemetry stops while it still answers says how old its values are", async () => {
    await expand();
    const status = row(D.elm).locator(".col-status .pill");
    await page.waitForFunction((id) => document.querySelector(`.fleet-row[data-drone="${id}"] .battery-pct`), D.elm.id, { timeout: 30_000 });
    const age = row(D.elm).locator("[data-values-age]");
    assert.equal(await age.count(), 0);
    // Its module service answers, with no telemetry in it.
    await sim.control("elm", { faults: { "/cpujson": "body:{}" } });
    await age.waitFor({ timeout: 20_000 });
    assert.equal(await status.textContent(), "Online");
    const first = Number((await age.textContent()).match(/^values (\d+) s old$/)?.[1]);
    assert.ok(first >= 5, `first shown age ${first}`);
    // The age keeps counting between polls.
    await page.waitForFunction(
      ([id, n]) => Number(document.querySelector(`.fleet-row[data-drone="${id}"] [data-values-age]`)?.textContent?.match(/^values (\d+) s old$/)?.[1]) >= n + 2,
      [D.elm.id, first],
      { timeout: 10_000 },
    );
    assert.equal(await row(D.ash).locator("[data-values-age]").count(), 0);
    const shots = process.env.VUZI_UI_SHOTS;
    if (shots) {
      for (const lang of ["EN", "UA"]) {
        await page.locator(".lang-switch").getByRole("button", { name: lang, exact: true }).click();
        for (const theme of ["light", "dark"]) {
          await page.evaluate((th) => {
            document.documentElement.dataset.theme = th;
            document.documentElement.style.colorScheme = th;
          }, theme);
          await page.waitForTimeout(300);
          await page.screenshot({ path: `${shots}/overview-old-values-${theme}-${lang}.png` });
        }
      }
      await page.locator(".lang-switch").getByRole("button", { name: "EN", exact: true }).click();
      await page.evaluate(() => {
        document.documentElement.dataset.theme = "light";
        document.documentElement.style.colorScheme = "light";
      });
    }
    // Telemetry again: the age goes.
    await sim.control("elm", { faults: { "/cpujson": null } });
    await age.waitFor({ state: "detached", timeout: 15_000 });
    assert.equal(await status.textContent(), "Online");
  });

  test("adding a drone by its public address binds it; removing it takes it off the workspace", async () => {
    await expand();
    await page.getByTestId("add-drone").click();
    const dialog = page.getByRole("dialog", { name: "Add drone" });
    await dialog.getByLabel("Public address").fill(PUBLIC_HOST);
    await dialog.getByLabel("Public address").press("Enter");
    await dialog.waitFor({ state: "detached" });
    await page.getByText(`${PUBLIC_HOST} added to the workspace`).waitFor();
    // The drone answers on its public address: its own record, bound to the address.
    await row(D.gale).getByRole("button", { name: D.gale.name, exact: true }).waitFor({ timeout: 30_000 });
    assert.deepEqual(await row(D.gale).locator(".chip .mono").allTextContents(), [PUBLIC_HOST]);
    const ws = (await service.call("GET", "/api/v1/workspaces/?by=" + encodeURIComponent(email), null, token)).body.workspaces[0].code;
    const listed = async () => (await service.call("GET", `/api/v1/drones/public/?workspace=${ws}&by=${encodeURIComponent(email)}`, null, token)).body.drones;
    for (let i = 0; i < 50 && (await listed())[0]?.key !== D.gale.key; i++) await sleep(200);
    assert.deepEqual(await listed(), [{ address: PUBLIC_HOST, key: D.gale.key }]);
    await row(D.gale).locator(".col-status .pill").getByText("Online").waitFor({ timeout: 15_000 });

    // Reached only through its public address, it can be removed from its row.
    await row(D.gale).getByRole("button", { name: "Row actions" }).click();
    const remove = page.getByRole("menuitem", { name: "Remove", exact: true });
    assert.equal(await remove.getAttribute("aria-disabled"), null);
    await remove.click();
    const flow = page.getByRole("dialog", { name: "Remove" });
    // The dialog's file may still be on its way: wait for it to show the drone.
    await flow.getByText(D.gale.id).waitFor();
    await flow.getByTestId("remove-confirm").click();
    await flow.waitFor({ state: "detached" });
    await row(D.gale).waitFor({ state: "detached" });
    assert.deepEqual(await listed(), []);
    // A drone on the local network cannot be removed from its row; chosen and removed through
    // "More", it is hidden on this page.
    await row(D.ash).getByRole("button", { name: "Row actions" }).click();
    assert.equal(await page.getByRole("menuitem", { name: "Remove", exact: true }).getAttribute("aria-disabled"), "true");
    await page.keyboard.press("Escape");
    await row(D.birch).getByRole("checkbox").check();
    await page.getByText("1 selected").waitFor();
    await page.getByRole("button", { name: "More" }).click();
    await page.getByRole("menuitem", { name: "Remove", exact: true }).click();
    await page.getByRole("dialog", { name: "Remove" }).getByTestId("remove-confirm").click();
    await row(D.birch).waitFor({ state: "detached" });
    await page.getByRole("searchbox", { name: "Search drones..." }).waitFor(); // the selection is gone
    await page.getByText(`${D.birch.name} removed from the workspace`).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("a drone's name is changed in place and kept by the workspace", async () => {
    await expand();
    const name = row(D.ash).getByRole("button", { name: D.ash.name, exact: true });
    await name.click();
    const field = row(D.ash).getByRole("textbox", { name: "Drone name" });
    await field.fill("  Ash One ");
    await field.press("Enter");
    await row(D.ash).getByRole("button", { name: "Ash One", exact: true }).waitFor();
    assert.equal(await page.locator(".drawer-panel").count(), 0, "renaming opens no drawer");
    const names = async () => (await service.call("GET", "/api/v1/drones/names/?keys=" + D.ash.key, null, token)).body.names;
    for (let i = 0; i < 50 && (await names())[D.ash.key] !== "Ash One"; i++) await sleep(100);
    assert.deepEqual(await names(), { [D.ash.key]: "Ash One" });
    // Escape leaves it as it was; an empty name gives the generated one back.
    await row(D.ash).getByRole("button", { name: "Ash One", exact: true }).click();
    await field.fill("Something else");
    await field.press("Escape");
    await row(D.ash).getByRole("button", { name: "Ash One", exact: true }).click();
    await field.fill("");
    await field.press("Enter");
    await name.waitFor();
  });
});
