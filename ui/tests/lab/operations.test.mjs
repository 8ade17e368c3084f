// Operations from the page on simulated drones: SD lock through the drones' reboot, a password
// set and then unlocked, a shutdown, and a public address with a lifetime.
import { test, after, afterEach, describe } from "node:test";
import assert from "node:assert/strict";
import { clearSelection, closeDrawer, drawerLine, fileWorld, hkey, more, openDrawer, row, select, shortId, shots, sleep, tidyUp } from "./lab.mjs";

const NET = "10.77.9";
const D = {
  sdA: { group: "5da1", host: 10 },
  sdB: { group: "5db2", host: 11 },
  pw: { group: "7a55", host: 12 },
  off: { group: "0ff0", host: 13 },
  pub: { group: "9b1c", host: 14 },
};
const fleet = {
  drones: Object.entries(D).map(([name, d]) => ({
    name,
    hkey: hkey(d.group),
    addresses: [`${NET}.${d.host}`],
    ports: [8080],
    reboot_ms: 3000,
    flying: false,
  })),
};
const id = (name) => shortId(D[name].group);

let world;
fileWorld(fleet, Object.keys(D).map(id), (w) => (world = w));
// A test that failed half-way leaves nothing open for the next one.
afterEach(async () => {
  if (world) await tidyUp(world.page);
});

const toast = (page, text) => page.locator(".toast").filter({ hasText: text }).waitFor({ timeout: 15_000 });
const nameOf = (page, name) => row(page, id(name)).locator(".drone-name-line .name-btn").innerText();

describe("operations on simulated drones", () => {
  test("lock the SD card on two drones: the dialog waits for both reboots and both read locked", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    await select(page, [id("sdA"), id("sdB")]);
    await more(page, "Lock SD card");
    const dialog = page.getByRole("dialog", { name: "Lock SD card" });
    await dialog.getByText("Applies to 2 drones").waitFor();
    await dialog.getByText("The device reboots to apply this").waitFor();
    // Every other drone of the fleet is not in the list: the selection is.
    assert.equal(await dialog.locator(".target-row").count(), 2);
    await shots(page, "op-dialog-choosing");
    await dialog.getByTestId("op-confirm").click();
    await dialog.getByText("Rebooting and verifying the SD state — usually about 40 seconds").waitFor();
    assert.ok(await dialog.getByRole("button", { name: "Cancel" }).isDisabled());
    await shots(page, "op-dialog-running");
    await dialog.waitFor({ state: "detached", timeout: 90_000 });
    await toast(page, "SD card locked on");
    for (const name of ["sdA", "sdB"]) {
      assert.deepEqual(await world.invoke("sd_locked", { address: `${NET}.${D[name].host}` }), { ok: true });
      const drawer = await openDrawer(page, id(name));
      assert.equal(await drawerLine(drawer, "SD card").locator("dd").innerText(), "Locked");
      await closeDrawer(page);
    }
    await clearSelection(page);
  });

  test("set a password, and after a reboot unlock it: a wrong one is refused, the right one lets this desktop in", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    const name = await nameOf(page, "pw");
    let drawer = await openDrawer(page, id("pw"));
    await drawerLine(drawer, "Password").getByRole("button", { name: "Set" }).click();
    let dialog = page.getByRole("dialog", { name: "Set password" });
    assert.ok(await dialog.getByTestId("op-confirm").isDisabled());
    await dialog.getByLabel("New password").fill("   ");
    assert.ok(await dialog.getByTestId("op-confirm").isDisabled(), "a blank password is no password");
    await dialog.getByLabel("New password").fill("hunter22");
    await dialog.getByTestId("op-confirm").click();
    await dialog.waitFor({ state: "detached", timeout: 30_000 });
    await toast(page, `Password set on ${name}`);
    drawer = await openDrawer(page, id("pw"));
    assert.equal(await drawerLine(drawer, "Password").locator("dd").innerText(), "Set\nunlocked");

    // A reboot forgets who unlocked the drone.
    await drawer.getByRole("button", { name: "Reboot" }).click();
    dialog = page.getByRole("dialog", { name: "Reboot" });
    await dialog.getByTestId("op-confirm").click();
    await dialog.waitFor({ state: "detached", timeout: 30_000 });
    await toast(page, `Reboot requested on ${name}`);
    drawer = await openDrawer(page, id("pw"));
    await drawerLine(drawer, "Password").locator("dd").getByText(/^locked$/i).waitFor({ timeout: 30_000 });
    // Stay until the drone answers again and still wants its password.
    await sleep(4000);
    assert.equal(await drawerLine(drawer, "Password").locator("dd").innerText(), "Set\nlocked");

    await drawerLine(drawer, "Password").getByRole("button", { name: "Unlock" }).click();
    dialog = page.getByRole("dialog", { name: "Unlock with password" });
    await dialog.getByLabel("Password", { exact: true }).fill("not it");
    await dialog.getByTestId("op-confirm").click();
    await dialog.waitFor({ state: "detached", timeout: 30_000 });
    await toast(page, `${name} did not accept that password`);

    drawer = await openDrawer(page, id("pw"));
    await drawerLine(drawer, "Password").getByRole("button", { name: "Unlock" }).click();
    dialog = page.getByRole("dialog", { name: "Unlock with password" });
    await dialog.getByLabel("Password", { exact: true }).fill("hunter22");
    // Enter confirms only while the button can, which a click waits for and a key does not: a
    // drone that a sweep of a loaded machine missed reads offline until the next one.
    const confirm = await dialog.getByTestId("op-confirm").elementHandle();
    await page.waitForFunction((el) => !el.disabled, confirm, { timeout: 30_000 });
    await dialog.getByLabel("Password", { exact: true }).press("Enter");
    await dialog.waitFor({ state: "detached", timeout: 30_000 });
    await toast(page, `Unlocked ${name}`);
    drawer = await openDrawer(page, id("pw"));
    assert.equal(await drawerLine(drawer, "Password").locator("dd").innerText(), "Set\nunlocked");
    await closeDrawer(page);
  });

  test("shut a drone down: it shows offline at once, and online again once the lab powers it on", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page, sim } = world;
    const name = await nameOf(page, "off");
    await row(page, id("off")).getByRole("button", { name: "Row actions" }).click();
    await page.getByRole("menuitem", { name: "Shut down" }).click();
    const dialog = page.getByRole("dialog", { name: "Shut down" });
    await dialog.getByText("A drone that is shut down cannot be reached from Vuzi again").waitFor();
    assert.match(await dialog.getByTestId("op-confirm").getAttribute("class"), /danger/);
    await dialog.getByTestId("op-confirm").click();
    await dialog.waitFor({ state: "detached", timeout: 30_000 });
    const at = Date.now();
    await row(page, id("off")).locator(".col-status").getByText("Offline").waitFor({ timeout: 1000 });
    assert.ok(Date.now() - at < 1000);
    await toast(page, `Shutdown requested on ${name}`);
    // The drone powers off a moment after it answered; power it on once it is off.
    while ((await sim.drone(hkey(D.off.group))).powered) await sleep(100);
    await sim.control(hkey(D.off.group), { power: "on" });
    await row(page, id("off")).locator(".col-status").getByText("Online").waitFor({ timeout: 60_000 });
  });

  test("open a public address with a lifetime: the table shows its chip and the drawer its hours", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    const name = await nameOf(page, "pub");
    let drawer = await openDrawer(page, id("pub"));
    await drawerLine(drawer, "Public address").getByRole("button", { name: "Generate" }).click();
    const dialog = page.getByRole("dialog", { name: "Generate public address" });
    await dialog.getByText("Anyone with the link can see and fly this drone.").waitFor();
    assert.equal(await dialog.getByRole("switch", { name: "Auto-off" }).getAttribute("aria-checked"), "true");
    const minutes = dialog.getByRole("spinbutton", { name: "Auto-off" });
    assert.equal(await minutes.inputValue(), "60");
    await minutes.fill("180");
    await dialog.getByTestId("op-confirm").click();
    await dialog.waitFor({ state: "detached", timeout: 40_000 });
    await toast(page, `Public address opened for ${name}`);
    const host = "pub.pub.norvale.example";
    await row(page, id("pub")).locator(`.chip[title*="${host}"]`).waitFor({ timeout: 5000 });
    assert.equal(await row(page, id("pub")).locator(`.chip[title*="${host}"] .mono`).innerText(), "pub.pub.no...");
    drawer = await openDrawer(page, id("pub"));
    const line = drawerLine(drawer, "Public address");
    await line.getByText(host).waitFor();
    assert.equal(await line.locator(".muted.small").innerText(), "3 h");
    assert.equal(await line.locator(".muted.small").getAttribute("title"), "expires in 3 h");
    await closeDrawer(page);
    assert.deepEqual(page.errors, []);
  });
});
