// An operator's day on simulated drones: dangerous operations offered on the whole fleet tick
// nothing, an install that fails is recorded and shows on an activity page opened before it
// failed, and the fleet's own warnings go on record once per occurrence.
import { test, before, afterEach, describe } from "node:test";
import assert from "node:assert/strict";
import { clearSelection, fileWorld, hkey, more, row, select, shortId, shots, sleep } from "./lab.mjs";

const NET = "10.77.9";
const D = {
  low: { group: "10b0", host: 19, battery_pct: 15, drain_pct_per_min: 0 },
  hot: { group: "40c0", host: 20, cpu_temp_c: 72 },
  bad: { group: "fa11", host: 21, install_fail: "download", install_step_ms: 700 },
  calm: { group: "ca1a", host: 22 },
};
const fleet = {
  drones: Object.entries(D).map(([name, { group, host, ...rest }]) => ({
    name,
    hkey: hkey(group),
    addresses: [`${NET}.${host}`],
    ports: [8080],
    flying: false,
    ...rest,
  })),
};
const id = (name) => shortId(D[name].group);

let world;
// The workspace holds its drones: only then does the service take builds for them.
fileWorld(fleet, Object.keys(D).map(id), (w) => (world = w), async (w) => {
  for (const d of Object.values(D)) assert.equal((await w.claim(hkey(d.group), `${NET}.${d.host}`)).status, 200);
});
afterEach(async () => {
  if (!world) return;
  for (let i = 0; i < 3 && (await world.page.locator(".backdrop").count()); i++) {
    await world.page.keyboard.press("Escape");
    await sleep(200);
  }
  if ((await world.page.evaluate(() => location.hash)) !== "#/overview") {
    await world.page.getByRole("link", { name: "Overview" }).first().click();
    await world.page.waitForSelector(".fleet-table");
  }
  await clearSelection(world.page);
});

const nameOf = (page, name) => row(page, id(name)).locator(".drone-name-line .name-btn").innerText();
/** The workspace's activity as the service keeps it. */
const serviceActivity = async () => (await world.api("GET", `activity/?workspace=${world.workspace}&limit=300&by=${encodeURIComponent(world.email)}`)).body.activity ?? [];
const checked = (dialog) => dialog.locator(".target-row input[type=checkbox]:checked");

describe("an operator's day", () => {
  test("offered on the whole fleet, a public address, a shut-down and an install tick nothing; a reboot ticks every drone", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    await clearSelection(page);

    await more(page, "Generate public address");
    const pub = page.getByRole("dialog", { name: "Generate public address" });
    await pub.getByText("Applies to 0 drones").waitFor();
    assert.equal(await pub.locator(".target-row").count(), 4);
    assert.equal(await checked(pub).count(), 0);
    assert.equal(await pub.getByText("Anyone with the link can see and fly this drone.").count(), 0);
    assert.ok(await pub.getByTestId("op-confirm").isDisabled());
    await shots(page, "whole-fleet-public-address");
    // Picking one drone is what it takes.
    await pub.locator(`.target-row[data-drone="${id("calm")}"] input`).check();
    await pub.getByText("Applies to 1 drone").waitFor();
    await pub.getByText("Anyone with the link can see and fly this drone.").waitFor();
    await page.keyboard.press("Escape");
    await pub.waitFor({ state: "detached" });

    await more(page, "Shut down");
    const off = page.getByRole("dialog", { name: "Shut down" });
    await off.getByText("Applies to 0 drones").waitFor();
    assert.equal(await checked(off).count(), 0);
    await page.keyboard.press("Escape");
    await off.waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Install build" }).click();
    const install = page.getByRole("dialog", { name: "Install build" });
    await install.getByText("Applies to 0 drones").waitFor();
    assert.equal(await checked(install).count(), 0);
    assert.ok(await install.getByTestId("install-confirm").isDisabled());
    await page.keyboard.press("Escape");
    await install.waitFor({ state: "detached" });

    await more(page, "Reboot");
    const reboot = page.getByRole("dialog", { name: "Reboot" });
    await reboot.getByText("Applies to 4 drones").waitFor();
    assert.equal(await checked(reboot).count(), 4);
    await page.keyboard.press("Escape");
  });

  test("an install that fails while the activity page is open shows there at once, whole, at level warn, and on the overview too", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    const name = await nameOf(page, "bad");
    await select(page, [id("bad")]);
    await page.getByRole("button", { name: "Install build" }).click();
    const dialog = page.getByRole("dialog", { name: "Install build" });
    await dialog.getByText("Applies to 1 drone").waitFor();
    await dialog.getByTestId("install-confirm").click();
    await page.getByTestId("install-background").click();

    // The activity page opened before the failure.
    await page.getByRole("link", { name: "Activity" }).first().click();
    await page.waitForFunction(() => location.hash.startsWith("#/activity"));
    const feed = page.getByRole("list", { name: "Activity feed" });
    const failure = feed.locator(".activity-row").filter({ hasText: `Install failed on ${name}` });
    await failure.waitFor({ timeout: 60_000 });
    assert.match(await failure.locator(".activity-detail").innerText(), /Download failed at 50%/);
    assert.equal(await failure.getAttribute("data-level"), "warn");
    // The title names the drone, not its short id.
    const queued = feed.locator(".activity-row").filter({ hasText: /→/ }).first();
    assert.match(await queued.locator(".activity-title").innerText(), new RegExp(name));
    await shots(page, "activity-install-failure");

    // The service has it too, once.
    const until = Date.now() + 15_000;
    let onService = [];
    while (Date.now() < until) {
      onService = (await serviceActivity()).filter((a) => a.title === `Install failed on ${name}`);
      if (onService.length) break;
      await sleep(300);
    }
    assert.equal(onService.length, 1);
    assert.equal(onService[0].level, "warn");

    // The overview's recent activity agrees.
    await page.getByRole("link", { name: "Overview" }).first().click();
    await page.locator(".recent-item").filter({ hasText: `Install failed on ${name}` }).waitFor();
    // And a reload finds the service's copy instead of this page's own, still once.
    await page.reload();
    await page.waitForSelector(".fleet-table");
    await page.locator(".recent-item").filter({ hasText: `Install failed on ${name}` }).waitFor();
    // The drone still reports its failure for a while: the reloaded page shows it, but does
    // not record it a second time.
    await sleep(3500);
    assert.equal(await page.locator(".recent-item").filter({ hasText: `Install failed on ${name}` }).count(), 1);
    assert.equal((await serviceActivity()).filter((a) => a.title === `Install failed on ${name}`).length, 1);
  });

  test("a low battery and an overheating drone are recorded once each, however many polls report them", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    const low = await nameOf(page, "low");
    const hot = await nameOf(page, "hot");
    const find = async () => {
      const all = await serviceActivity();
      return { low: all.filter((a) => a.title.startsWith(`Low battery on ${low}:`)), hot: all.filter((a) => a.title.startsWith(`${hot} is overheating:`)) };
    };
    const until = Date.now() + 30_000;
    let seen = await find();
    while ((!seen.low.length || !seen.hot.length) && Date.now() < until) {
      await sleep(500);
      seen = await find();
    }
    assert.equal(seen.low.length, 1, "the low battery was not recorded");
    assert.equal(seen.hot.length, 1, "the heat was not recorded");
    assert.equal(seen.low[0].kind, "battery");
    assert.equal(seen.hot[0].level, "crit");
    // Several more poll cycles (2.5 s each) and a reload later: still one each.
    await sleep(8000);
    await page.reload();
    await page.waitForSelector(".fleet-table");
    await sleep(6000);
    seen = await find();
    assert.equal(seen.low.length, 1);
    assert.equal(seen.hot.length, 1);
    // The overview's Alerts figure counts them.
    const alerts = page.locator(".stat-card").filter({ hasText: "Alerts" }).locator(".stat-value");
    assert.ok(Number((await alerts.innerText()).trim()) >= 2, await alerts.innerText());
    await shots(page, "overview-fleet-warnings");
    assert.deepEqual(page.errors, []);
  });
});
