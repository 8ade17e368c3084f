// Claiming drones from the page: a drone the workspace has not claimed is offered for
// claiming where its install would be refused; the drone wants its password; once claimed it
// installs its build and reports with its own credential. A forged report with the key alone
// changes nothing, and a second workspace that reaches the drone with its password moves it.
import { test, afterEach, describe } from "node:test";
import assert from "node:assert/strict";
import { fileWorld, hkey, row, select, shortId, shots, sleep, tidyUp, waitForFleet } from "./lab.mjs";

const NET = "10.77.9";
const D = {
  guarded: { group: "c1a1", host: 19, password: "guard-lab-pw" },
  open: { group: "c2b2", host: 20 },
};
const fleet = {
  drones: Object.entries(D).map(([name, d]) => ({
    name,
    hkey: hkey(d.group),
    addresses: [`${NET}.${d.host}`],
    ports: [8080],
    install_step_ms: 700,
    flying: false,
    ...(d.password ? { password: d.password, unlocked: [`${NET}.1`, "127.0.0.1"] } : {}),
  })),
};
const id = (name) => shortId(D[name].group);
const key = (name) => hkey(D[name].group);
const address = (name) => `${NET}.${D[name].host}`;
const BUILD = "Oct 28 2026 14:02:11 corvel-flight 4.12.0 [Corvel 4.12]";
const FORGED = "2026-08-14 corvel-flight v4.10.0";

let world;
fileWorld(fleet, Object.keys(D).map(id), (w) => (world = w));
afterEach(async () => {
  if (world) await tidyUp(world.page);
});

const installedOf = async (name) =>
  (await world.api("GET", `builds/installed/?workspace=${world.workspace}&hkeys=${key(name)}`)).body.installed[key(name)]?.build ?? null;

describe("claiming drones", () => {
  test("claimed from the install flow with the drone's password, then installed and reported by the drone", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    assert.equal(await row(page, id("guarded")).getByTestId("claimed-mark").count(), 0);
    await select(page, [id("guarded")]);
    await page.getByRole("button", { name: "Install build" }).click();
    const dialog = page.getByRole("dialog", { name: "Install build" });
    const target = dialog.locator(`li[data-drone="${id("guarded")}"]`);
    await target.getByText("Not claimed by this workspace").waitFor();
    assert.equal(await dialog.getByTestId("install-confirm").isDisabled(), true, "nothing to install on yet");
    assert.equal(await target.getByRole("checkbox").isDisabled(), true);

    // The drone has a password: even a desktop it lets in must give it to hand over a credential.
    await target.getByRole("button", { name: /^Claim / }).click();
    const password = target.getByLabel("Drone password");
    await password.waitFor();
    await shots(page, "claim-password");
    await password.fill("not-the-password");
    await target.getByRole("button", { name: /^Claim / }).click();
    await target.getByRole("alert").getByText("Enter the drone's password to claim it").waitFor();
    assert.deepEqual((await world.api("GET", `drones/claimed/?workspace=${world.workspace}`)).body.claimed, {});
    await password.fill(D.guarded.password);
    await password.press("Enter");
    await target.getByText(id("guarded"), { exact: true }).waitFor({ timeout: 10_000 });
    assert.equal(await target.getByRole("checkbox").isChecked(), true, "claimed: ticked for the install");
    assert.equal(await target.getByLabel("Drone password").count(), 0, "the password is gone from the page");
    await shots(page, "claim-claimed");
    assert.deepEqual(Object.keys((await world.api("GET", `drones/claimed/?workspace=${world.workspace}`)).body.claimed), [key("guarded")]);

    await dialog.getByTestId("install-confirm").click();
    const running = page.getByRole("dialog", { name: "Installing Corvel 4.12" });
    await running.getByTestId("install-background").click();
    await row(page, id("guarded")).locator('[data-stage="done"]').waitFor({ timeout: 60_000 });
    for (let i = 0; i < 50 && !(await installedOf("guarded")); i++) await sleep(100);
    assert.equal(await installedOf("guarded"), BUILD, "the drone reported with its credential");
    await row(page, id("guarded")).getByTestId("claimed-mark").waitFor();
    await shots(page, "claim-table-mark");

    // The claim is in the workspace's activity.
    const feed = (await world.api("GET", `activity/?workspace=${world.workspace}`)).body.activity;
    assert.ok(feed.some((a) => a.title === `Drone ${id("guarded")} claimed`), JSON.stringify(feed.map((a) => a.title)));
    assert.deepEqual(page.errors, []);
  });

  test("a forged report from this desktop, with the key and no credential, changes nothing", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    assert.equal((await world.claim(key("open"), address("open"))).status, 200);
    assert.equal((await world.api("POST", "builds/assign/", { workspace: world.workspace, hkey: key("open"), build: FORGED, by: world.email })).status, 200);
    const sub = await row(page, id("open")).locator(".drone-sub").textContent();
    // What a stranger on this desktop's network could send: the drone's key, no credential.
    const forged = await world.service.call("POST", "/api/v1/builds/assignment/installed/", { hkey: key("open"), build: FORGED });
    assert.deepEqual(forged, { status: 401, body: { error: "not authorised" } });
    const withKeyHeader = await fetch(`${world.service.url}/api/v1/builds/assignment/installed/`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Vuzi-Drone": key("open") },
      body: JSON.stringify({ hkey: key("open"), build: FORGED }),
    });
    assert.equal(withKeyHeader.status, 401);
    assert.equal(await installedOf("open"), null);
    const events = (await world.api("GET", `events/?workspace=${world.workspace}`)).body.events;
    assert.ok(!events.some((e) => e.hkey === key("open")), "no download event");
    // The page, loaded afresh, still shows the drone as it was, its build still to install.
    await page.reload();
    await waitForFleet(page, Object.keys(D).map(id));
    await row(page, id("open")).getByTestId("claimed-mark").waitFor();
    assert.equal(await row(page, id("open")).locator(".drone-sub").textContent(), sub);
    assert.equal(await row(page, id("open")).getByText(/v4\.10\.0/).count(), 0);
    assert.equal((await world.api("GET", `builds/assigned/?workspace=${world.workspace}&hkeys=${key("open")}`)).body.assigned[key("open")]?.build, FORGED);
  });

  test("a second workspace that reaches the drone with its password moves it", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page, service } = world;
    const email = `second.${Date.now().toString(36)}@norvale.example`;
    const token = await service.account(email, "Correct-horse-8");
    const workspace = (await service.call("POST", "/api/v1/workspaces/create/", { name: "Second Crew" }, token)).body.code;
    const as = { token, workspace };
    // The key alone, or the wrong password, moves nothing.
    assert.equal((await world.claim(key("guarded"), address("guarded"), { as, password: "guess" })).outcome?.kind, "needs_password");
    const started = await service.call("POST", "/api/v1/drones/claim/", { workspace, hkey: key("guarded") }, token);
    const withoutDrone = await service.call("POST", "/api/v1/drones/claim/confirm/", { workspace, hkey: key("guarded"), nonce: started.body.nonce, proof: "0".repeat(64), handover: null }, token);
    assert.equal(withoutDrone.status, 403);
    assert.deepEqual(Object.keys((await world.api("GET", `drones/claimed/?workspace=${world.workspace}`)).body.claimed).sort(), [key("guarded"), key("open")].sort());

    assert.equal((await world.claim(key("guarded"), address("guarded"), { as, password: D.guarded.password })).status, 200);
    assert.deepEqual(Object.keys((await service.call("GET", `/api/v1/drones/claimed/?workspace=${workspace}`, undefined, token)).body.claimed), [key("guarded")]);
    const refused = await world.api("POST", "builds/assign/", { workspace: world.workspace, hkey: key("guarded"), build: BUILD, by: world.email });
    assert.deepEqual([refused.status, refused.body.error], [409, "droneInAnotherWorkspace"]);

    // The first workspace's page no longer marks it, and offers claiming it back.
    await page.reload();
    await waitForFleet(page, Object.keys(D).map(id));
    await row(page, id("open")).getByTestId("claimed-mark").waitFor();
    assert.equal(await row(page, id("guarded")).getByTestId("claimed-mark").count(), 0);
    await select(page, [id("guarded")]);
    await page.getByRole("button", { name: "Install build" }).click();
    const target = page.getByRole("dialog", { name: "Install build" }).locator(`li[data-drone="${id("guarded")}"]`);
    await target.getByText("Not claimed by this workspace").waitFor();
    await target.getByRole("button", { name: /^Claim / }).waitFor();
    // The drone asks the service with the second workspace's credential now: nothing assigned there.
    const device = (await world.invoke("install_default_device", { address: address("guarded") })).ok;
    assert.equal((await world.invoke("install_start", { address: address("guarded"), device })).ok, null);
    let last = null;
    for (let i = 0; i < 100; i++, await sleep(100)) {
      last = (await world.invoke("install_progress", { address: address("guarded") })).ok;
      if (last.stage === "failed" || last.stage === "done") break;
    }
    assert.deepEqual(last, { stage: "failed", message: "Install failed: no build is assigned to this drone" });
    assert.deepEqual(page.errors, []);
  });
});
