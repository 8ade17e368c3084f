// What the page reads from simulated drones over time: a drone rebooting reads restarting and
// then online with no weak link; a drone whose password this desktop has not given reads locked
// with no false alarms; a moving drone's ground speed is its true speed.
import { test, after, describe } from "node:test";
import assert from "node:assert/strict";
import { closeDrawer, fileWorld, hkey, openDrawer, row, shortId, shots, sleep } from "./lab.mjs";

const NET = "10.77.9";
const D = {
  reb: { group: "5eb0", host: 16 },
  lock: { group: "10c4", host: 17 },
  fly: { group: "f1e5", host: 18 },
};
const SPEED = 6;
const fleet = {
  drones: [
    { name: "reb", hkey: hkey(D.reb.group), addresses: [`${NET}.${D.reb.host}`], ports: [8080], reboot_ms: 10_000, flying: false },
    // No desktop of the lab is let in without the password.
    { name: "lock", hkey: hkey(D.lock.group), addresses: [`${NET}.${D.lock.host}`], ports: [8080], password: "locked-demo", flying: false },
    { name: "fly", hkey: hkey(D.fly.group), addresses: [`${NET}.${D.fly.host}`], ports: [8080], speed_ms: SPEED, orbit_m: 180, altitude_m: 50 },
  ],
};
const id = (name) => shortId(D[name].group);

let world;
fileWorld(fleet, Object.keys(D).map(id), (w) => (world = w));

const flagsOf = (page, name) => row(page, id(name)).locator(".col-flags [data-flag]").evaluateAll((els) => els.map((e) => e.dataset.flag));
const statusOf = (page, name) => row(page, id(name)).locator(".col-status [data-status]").getAttribute("data-status");

describe("what the page reads from drones over time", () => {
  test("a rebooting drone reads restarting until it answers again, then online, and its link is not judged from its first answers", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    // A link measured weak on a busy machine before the restart is not the restart's doing.
    const before = new Set(await flagsOf(page, "reb"));
    await row(page, id("reb")).getByRole("button", { name: "Row actions" }).click();
    await page.getByRole("menuitem", { name: "Reboot" }).click();
    const dialog = page.getByRole("dialog", { name: "Reboot" });
    await dialog.getByTestId("op-confirm").click();
    await dialog.waitFor({ state: "detached", timeout: 30_000 });
    assert.equal(await statusOf(page, "reb"), "restarting");
    await shots(page, "restarting");
    // Down for 10 s: restarting all along, never "Online" in between.
    const seen = new Set();
    const flags = new Set();
    const until = Date.now() + 60_000;
    while (Date.now() < until) {
      const s = await statusOf(page, "reb");
      seen.add(s);
      if (s === "online") break;
      await sleep(250);
    }
    assert.equal(await statusOf(page, "reb"), "online", `back online in time (saw ${[...seen].join(", ")})`);
    assert.deepEqual([...seen].filter((s) => s !== "restarting" && s !== "online"), [], "only restarting, then online");
    // The next 25 s, three sweeps: no weak link, no missing telemetry stream.
    const watch = Date.now() + 25_000;
    while (Date.now() < watch) {
      for (const f of await flagsOf(page, "reb")) flags.add(f);
      assert.equal(await statusOf(page, "reb"), "online");
      await sleep(500);
    }
    assert.ok(!flags.has("weak") || before.has("weak"), `no weak link after the restart (flags before: ${[...before].join(", ")}; after: ${[...flags].join(", ")})`);
    assert.ok(!flags.has("mav"), "no missing telemetry stream after the restart");
  });

  test("a drone locked with a password reads locked, with no false flags, battery or camera", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    const r = row(page, id("lock"));
    await r.locator('[data-flag="lock"]').waitFor({ timeout: 20_000 });
    // Watch it over a few polls: the flags it cannot know never show.
    for (let i = 0; i < 8; i++) {
      const flags = await flagsOf(page, "lock");
      assert.ok(flags.includes("lock"), `locked (${flags})`);
      for (const f of ["mav", "cam", "bat", "hot", "pw"]) assert.ok(!flags.includes(f), `no "${f}" flag on a locked drone (${flags})`);
      await sleep(500);
    }
    assert.equal(await statusOf(page, "lock"), "online");
    assert.match(await r.locator(".col-battery [title]").getAttribute("title"), /^Locked/);
    await r.getByRole("button", { name: "Row actions" }).click();
    // Its camera is behind the same password.
    assert.ok(await page.getByRole("menuitem", { name: "Camera" }).isDisabled());
    await page.keyboard.press("Escape");
    const drawer = await openDrawer(page, id("lock"));
    await drawer.locator('[data-flag="lock"]').waitFor();
    assert.equal(await drawer.locator("[data-tile]").count(), 0, "no telemetry tiles for values it cannot read");
    await drawer.getByText("Locked: unlock it with its password to read its values").first().waitFor();
    await shots(page, "locked-drawer");
    await closeDrawer(page);
  });

  test("the ground speed of a moving drone is within 10 % of its true speed, and tiles that cannot fill are not shown", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    const drawer = await openDrawer(page, id("fly"));
    const tile = drawer.locator('[data-tile="speedMs"] .tile-value');
    await tile.waitFor({ timeout: 20_000 });
    const readings = [];
    for (let i = 0; i < 6; i++) {
      readings.push(parseFloat(await tile.innerText()));
      await sleep(2500);
    }
    for (const v of readings) assert.ok(Math.abs(v - SPEED) / SPEED <= 0.1, `ground speed ${v} m/s against ${SPEED} m/s (${readings.join(", ")})`);
    for (const never of ["throttlePct", "flightMin"]) assert.equal(await drawer.locator(`[data-tile="${never}"]`).count(), 0, `no ${never} tile`);
    await shots(page, "drawer-moving");
    await closeDrawer(page);
  });
});
