// Configurations end to end: the built page served by the headless bridge, signed in to a real
// workspace service, with simulated drones on lab addresses of the runner's own namespace.
// Saves a configuration read from a drone, edits and renames it, applies it, copies one drone's
// settings to another, and reads back on the drones what was written.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { launch, bridgeBinary, labNetwork, simBinary, startBridge, startService, startSim } from "./harness.mjs";

const bridgeBin = bridgeBinary();
const simBin = simBinary();
const skip = (!bridgeBin && "vuzi-bridge is not built") || (!simBin && "vuzi-sim is not built");

const KEYS = { alpha: "a1".repeat(16), bravo: "b2".repeat(16), charlie: "c3".repeat(16) };
const ID = { alpha: "A1A1A1A1", bravo: "B2B2B2B2", charlie: "C3C3C3C3" };
const ADDR = { alpha: "10.77.9.10", bravo: "10.77.9.11", charlie: "10.77.9.12" };
const FLEET = {
  drones: [
    { name: "alpha", hkey: KEYS.alpha, addresses: [ADDR.alpha], ports: [8080], flying: false, settings: { "zoom.middle": "2.5", "recorder.required_free_gb": "12", "camera.framerate": "25" } },
    { name: "bravo", hkey: KEYS.bravo, addresses: [ADDR.bravo], ports: [8080], flying: false, settings: { "zoom.middle": "1.75" } },
    { name: "charlie", hkey: KEYS.charlie, addresses: [ADDR.charlie], ports: [8080], flying: false },
  ],
};
const EMAIL = `configs.${Date.now().toString(36)}@norvale.example`;
const PASSWORD = "Correct-horse-7";
const HELD = /^(manage\.(hash|serial|uuid)|vision_gps\.start_(latitude|longitude))(\.|$)/;

let service, bridge, lab, removeNetwork, browser, page, token, workspace;

before(async () => {
  if (skip) return;
  service = await startService();
  token = await service.account(EMAIL, PASSWORD);
  workspace = (await service.call("GET", "/api/v1/workspaces/?by=" + encodeURIComponent(EMAIL), null, token)).body.workspaces[0].code;
  removeNetwork = await labNetwork({ networks: ["10.77.9.1/24"], hosts: Object.values(ADDR).map((a) => a + "/24") });
  lab = await startSim(simBin, FLEET);
  bridge = await startBridge(bridgeBin, { serviceUrl: service.url });
  browser = await launch({ viewport: { width: 1280, height: 900 } });
  page = await browser.ctx.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  await page.goto(bridge.url + "index.html#/login");
  await page.getByLabel("Email").fill(EMAIL);
  await page.getByLabel("Password", { exact: true }).fill(PASSWORD);
  await page.getByTestId("sign-in").click();
  await page.waitForFunction(() => location.hash === "#/overview");
});
after(async () => {
  await browser?.close();
  await bridge?.stop();
  await lab?.stop();
  removeNetwork?.();
  await service?.stop();
});

/** The drone's settings file as it stands now, read straight from the simulated drone. */
async function locals(name) {
  const text = await (await fetch(`http://${ADDR[name]}:8080/locals`)).text();
  const out = {};
  for (const line of text.split("\n")) {
    const at = line.indexOf("=");
    if (at > 0 && !line.startsWith("#")) out[line.slice(0, at)] = line.slice(at + 1).replace(/^"(.*)"$/, "$1");
  }
  return out;
}

async function until(what, fn, ms = 30_000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 300));
  }
}

const savedConfigs = async () => (await service.call("GET", "/api/v1/configs/?workspace=" + workspace, null, token)).body.configs;
const shareDialog = () => page.getByRole("dialog", { name: /Share Corvel config|Apply configuration/ });

async function openShare() {
  // A test that failed half-way may have left its dialogs open.
  for (let i = 0; i < 4 && (await page.getByRole("dialog").count()); i++) {
    await page.keyboard.press("Escape");
    await page.waitForTimeout(150);
  }
  await page.getByRole("button", { name: "Share Corvel config" }).first().click();
  await shareDialog().waitFor();
}

async function pick(select, option) {
  await page.getByRole("button", { name: select, exact: true }).click();
  await page.getByRole("option", { name: option }).click();
}

describe("configurations against the lab", { skip }, () => {
  test("every drone is found and its settings read", async () => {
    for (const id of Object.values(ID)) await page.locator(`tr[data-drone="${id}"]`).waitFor({ timeout: 40_000 });
    await openShare();
    // Each drone's settings are read: it shows its current configuration, or is the default source.
    for (const id of Object.values(ID)) {
      await shareDialog().getByTestId(`receiver-${id}`).getByText(/^Currently |^The settings come from this drone$/).waitFor({ timeout: 30_000 });
    }
    await page.keyboard.press("Escape");
  });

  test("save a configuration from a drone: the held-back keys never reach the service", async () => {
    await openShare();
    await pick("Copy from", "New configuration");
    const editor = page.getByRole("dialog", { name: "Save a configuration" });
    await editor.waitFor();
    assert.equal(await editor.getByTestId("cfg-load").textContent(), "Reset to the defaults");
    await pick("Start from", new RegExp(ID.alpha));
    assert.equal(await editor.getByTestId("cfg-load").textContent(), "Load settings from here");
    await editor.getByTestId("cfg-load").click();
    assert.equal(await editor.getByTestId("cfg-load").textContent(), "Load again");
    assert.ok(await editor.getByTestId("cfg-load").isDisabled(), "nothing to load again while the form is as read");
    await editor.getByText(new RegExp(`read from .*${ID.alpha}`)).waitFor();
    assert.equal(await editor.getByLabel("Framerate").inputValue(), "25");
    await editor.getByLabel("Configuration name").fill("Field A");
    await editor.getByRole("button", { name: /^Zoom/ }).click();
    await editor.getByLabel("Maximum zoom").fill("5");
    await editor.getByRole("button", { name: /^Zoom.*2 changed/ }).waitFor();
    // Climb table: the second height becomes 4.
    await editor.getByRole("button", { name: /^Flight/ }).click();
    await editor.getByLabel("Height (m) 2").first().fill("4");
    await editor.getByTestId("cfg-save").click();
    await editor.waitFor({ state: "detached" });
    await page.getByText("Field A saved").waitFor();
    // The saved configuration becomes the share's source.
    await page.getByRole("dialog", { name: "Apply configuration" }).waitFor();

    const [saved] = await until("the configuration on the service", async () => (await savedConfigs()).filter((c) => c.name === "Field A").length && (await savedConfigs()));
    assert.equal(saved.settings["zoom.middle"], "2.5");
    assert.equal(saved.settings["zoom.maximal"], "5");
    assert.equal(saved.settings["flight.fly_up_speed_profile"], "0:1.2, 4:2.0, 5:2.5, 10:3.0");
    assert.equal(saved.settings["recorder.required_free_gb"], "12");
    assert.equal(saved.settings["flight.max_altitude_m"], "120", "the drone's other settings ride along");
    assert.deepEqual(Object.keys(saved.settings).filter((k) => HELD.test(k)), []);
    // Once the service has given it its id, "Copy from" still names it.
    const source = page.getByRole("dialog", { name: "Apply configuration" }).getByRole("button", { name: "Copy from", exact: true });
    await source.filter({ hasText: "Field A" }).waitFor({ timeout: 5000 });
    await page.waitForTimeout(1500);
    assert.equal((await source.innerText()).trim(), "Field A");
    await page.keyboard.press("Escape");
  });

  test("edit and rename it: the service keeps its id", async () => {
    const [before] = await savedConfigs();
    await openShare();
    await page.getByRole("button", { name: "Copy from", exact: true }).click();
    await page.getByRole("option", { name: "Field A" }).locator("xpath=..").getByRole("button", { name: "Edit configuration" }).click();
    const editor = page.getByRole("dialog", { name: "Edit configuration" });
    await editor.waitFor();
    assert.equal(await editor.getByLabel("Configuration name").inputValue(), "Field A");
    await editor.getByLabel("Configuration name").fill("Field A2");
    await editor.getByLabel("Framerate").fill("24");
    await editor.getByRole("button", { name: "Save changes" }).click();
    await page.getByText("Field A2 saved").waitFor();
    const after = await until("the renamed configuration", async () => {
      const list = await savedConfigs();
      return list.length === 1 && list[0].name === "Field A2" && list[0];
    });
    assert.equal(after.id, before.id);
    assert.equal(after.settings["camera.framerate"], "24");
    await page.keyboard.press("Escape");
  });

  test("apply it to two drones of which one is offline: the change list, then the values on the drone", async () => {
    await lab.control("charlie", { power: "off" });
    await page.locator(`tr[data-drone="${ID.charlie}"]`).getByText("Offline").waitFor({ timeout: 40_000 });
    await openShare();
    await pick("Copy from", "Field A2");
    const dialog = page.getByRole("dialog", { name: "Apply configuration" });
    await dialog.waitFor();
    const charlie = dialog.getByTestId(`receiver-${ID.charlie}`);
    assert.ok(await charlie.getByRole("checkbox").isDisabled(), "an offline drone cannot be ticked");
    await charlie.getByText("Offline").waitFor();
    // Alpha is left out: the configuration goes to bravo, and would go to charlie.
    await dialog.getByTestId(`receiver-${ID.alpha}`).getByRole("checkbox").uncheck();
    await dialog.getByText("Applies to 1 drone").waitFor();
    await dialog.getByTestId("cfg-share").click();

    const changes = dialog.getByTestId(`changes-${ID.bravo}`);
    await changes.waitFor();
    const text = await changes.textContent();
    for (const part of ["Middle zoom", "zoom.middle", "1.75", "2.5", "Maximum zoom", "Framerate"]) assert.ok(text.includes(part), `the change list names ${part}: ${text}`);
    assert.equal(await dialog.getByTestId(`changes-${ID.alpha}`).count(), 0);
    await dialog.getByRole("button", { name: "Write to 1 drone" }).click();
    await dialog.waitFor({ state: "detached" });

    const written = await until("the values on bravo", async () => {
      const v = await locals("bravo");
      return v["zoom.maximal"] === "5" && v;
    });
    assert.equal(written["zoom.middle"], "2.5");
    assert.equal(written["camera.framerate"], "24");
    assert.equal(written["flight.fly_up_speed_profile"], "0:1.2, 4:2.0, 5:2.5, 10:3.0");
    assert.equal(written["manage.serial"], "SN-" + KEYS.bravo.slice(0, 8), "bravo keeps its own serial");
    assert.equal((await locals("alpha"))["zoom.maximal"], "3.0", "alpha was left out: it keeps the factory value");
    // The record names the drone as the table does.
    const bravo = (await page.locator(`tr[data-drone="${ID.bravo}"] .drone-name-line .name-btn`).innerText()).trim();
    await page.locator(".panel").getByText(`Field A2 → ${bravo}`).first().waitFor();
  });

  test("copy from one drone to another: the held-back keys stay, and a second copy has nothing to change", async () => {
    await openShare();
    await pick("Copy from", new RegExp(ID.bravo));
    const dialog = shareDialog();
    await dialog.getByTestId(`receiver-${ID.bravo}`).getByText("The settings come from this drone").waitFor();
    await dialog.getByText("Applies to 1 drone").waitFor();
    await dialog.getByTestId("cfg-share").click();
    const changes = dialog.getByTestId(`changes-${ID.alpha}`);
    await changes.getByText("Maximum zoom").waitFor();
    assert.ok((await changes.textContent()).includes("3.0"), "alpha's maximum zoom was the factory value");
    await dialog.getByRole("button", { name: "Write to 1 drone" }).click();

    await page.getByText("4 settings stayed on the source drone").first().waitFor({ timeout: 30_000 });
    const alpha = await until("the values on alpha", async () => {
      const v = await locals("alpha");
      return v["zoom.maximal"] === "5" && v;
    });
    assert.equal(alpha["camera.framerate"], "24");
    assert.equal(alpha["manage.serial"], "SN-" + KEYS.alpha.slice(0, 8));
    assert.equal(alpha["manage.uuid"], KEYS.alpha);

    // Read back: the same copy again has nothing to write.
    await until("alpha read again", async () => {
      await openShare();
      await pick("Copy from", new RegExp(ID.bravo));
      await shareDialog().getByTestId("cfg-share").click();
      const same = await shareDialog().getByTestId(`changes-${ID.alpha}`).getByText(/^No change/).isVisible();
      if (!same) await page.keyboard.press("Escape");
      return same;
    });
    assert.ok(await shareDialog().getByTestId("cfg-write").isDisabled());
    await shareDialog().getByText("Every chosen drone already holds these values.").waitFor();
    await page.keyboard.press("Escape");
    assert.deepEqual(page.errors, []);
  });
});
