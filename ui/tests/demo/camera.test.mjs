// The run command's own lab (scripts/lab.sh --demo) seen from a browser: the page served by the
// bridge in the app's namespace, the demo drones, the workspace service. The camera and a
// module page must work through the page's own origin; every request the browser makes is
// recorded, and none may go to a drone's address.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { bridgeBinary, launch, startBridge, startService } from "../browser/harness.mjs";
import { shots, sleep, waitForFleet } from "../lab/lab.mjs";

if (!process.env.LAB_DEMO_FLEET) throw new Error("run inside the demo lab: scripts/lab.sh run --demo -- node --test ...");

const fleet = JSON.parse(readFileSync(process.env.LAB_DEMO_FLEET, "utf8")).drones;
const idOf = (name) => fleet.find((d) => d.name === name).hkey.slice(0, 8).toUpperCase();
// Kestrel: a trusted password and a camera; vulcan: its stream is refused, stills only.
const KESTREL = idOf("kestrel");
const VULCAN = idOf("vulcan");

let service, bridge, browser, page;
const requests = [];

before(async () => {
  service = await startService();
  const email = `demo.${Date.now().toString(36)}@norvale.example`;
  const token = await service.account(email, "Correct-horse-7");
  bridge = await startBridge(bridgeBinary(), { serviceUrl: service.url });
  browser = await launch({ viewport: { width: 1440, height: 900 } });
  // Every request of every tab, the module pages' own included.
  browser.ctx.on("request", (r) => requests.push(r.url()));
  page = await browser.ctx.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  const session = JSON.stringify({ email, org: "Personal Workspace", role: "Owner", expiresAt: null });
  await page.addInitScript(
    ([s, tk]) => {
      if (!localStorage.getItem("norvale-link.session")) {
        localStorage.setItem("norvale-link.session", s);
        localStorage.setItem("norvale.kestrum.token", tk);
      }
    },
    [session, token],
  );
  await page.goto(bridge.url + "index.html#/overview");
  await page.waitForSelector(".fleet-table");
  await waitForFleet(page, [KESTREL, VULCAN], 60_000);
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
  await service?.stop();
});

async function openDrawer(id) {
  const drawer = page.locator(".drone-drawer");
  if (await drawer.isVisible().catch(() => false)) {
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "detached" });
  }
  await page.locator(`tr[data-drone="${id}"] .col-status`).click();
  await drawer.waitFor();
  return drawer;
}

test("the camera shows a picture through the page's own origin", async () => {
  for (const [id, mode] of [
    [KESTREL, "stream"],
    [VULCAN, "stills"],
  ]) {
    const drawer = await openDrawer(id);
    await drawer.getByTestId("drawer-camera").click();
    const dialog = page.getByRole("dialog", { name: "Live video" });
    await dialog.waitFor();
    const picture = dialog.locator(".camera-img.shown");
    await picture.waitFor({ timeout: 15_000 });
    assert.equal(await picture.getAttribute("data-mode"), mode, id);
    assert.ok(await picture.evaluate((img) => img.naturalWidth > 0 && img.naturalHeight > 0), `${id}: a picture with a size`);
    assert.match(await picture.getAttribute("src"), mode === "stream" ? /^\/relay\/[0-9a-f]{32}\/quality$/ : /^\/relay\/[0-9a-f]{32}\/camera\?t=\d+$/);
    if (id === KESTREL) {
      await sleep(1_000);
      await shots(page, "camera");
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  }
  // The drawer the camera opens from, for the screenshots.
  await openDrawer(KESTREL);
  await shots(page, "drawer");
  await page.keyboard.press("Escape");
});

test("a module page opens in a new tab of this browser", async () => {
  const drawer = await openDrawer(KESTREL);
  const [tab] = await Promise.all([browser.ctx.waitForEvent("page"), drawer.getByRole("button", { name: /^Open Corvel/ }).click()]);
  await tab.waitForLoadState();
  assert.match(tab.url(), new RegExp(`^${bridge.url.replace(/[.]/g, "\\.")}relay/[0-9a-f]{32}/$`));
  assert.match(await tab.locator("h1").textContent(), /Flight Control/);
  assert.equal(await tab.evaluate(() => window.opener), null, "the module page has no hold on the page");
  await tab.close();
  await page.keyboard.press("Escape");
});

test("nothing the browser asked for left the page's, the service's and the map's origins", async () => {
  // The map's tile services, as the bridge handed them to the page (unreachable in the lab).
  const tiles = await page.evaluate(() => [...document.querySelectorAll('meta[name^="vuzi-map-"]')].map((m) => m.content));
  const allowed = [bridge.url, service.url, ...tiles].map((u) => new URL(u).origin);
  const outside = requests.filter((u) => !/^(data|blob):/.test(u) && !allowed.includes(new URL(u).origin));
  assert.deepEqual(outside, []);
  assert.ok(requests.some((u) => u.includes("/relay/")), "the pictures came through the relay");
  assert.deepEqual(page.errors, []);
});
