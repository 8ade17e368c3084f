// Installing builds from the page on simulated drones that ask the workspace service for the
// build assigned to them: three drones, one failing mid-download, followed stage by stage in
// the fleet table; and an install started outside the page, adopted by the page's poll.
import { test, after, afterEach, describe } from "node:test";
import assert from "node:assert/strict";
import { fileWorld, hkey, row, select, shortId, shots, sleep, tidyUp } from "./lab.mjs";

const NET = "10.77.9";
const D = {
  a: { group: "1a1a", host: 15 },
  b: { group: "1b1b", host: 16 },
  c: { group: "1c1c", host: 17, install_fail: "download" },
  ext: { group: "e0e0", host: 18 },
};
const fleet = {
  drones: Object.entries(D).map(([name, d]) => ({
    name,
    hkey: hkey(d.group),
    addresses: [`${NET}.${d.host}`],
    ports: [8080],
    install_step_ms: 1200,
    flying: false,
    ...(d.install_fail ? { install_fail: d.install_fail } : {}),
  })),
};
const id = (name) => shortId(D[name].group);
/** The first build of the service's list: the install flow's choice at opening. */
const BUILD = "Oct 28 2026 14:02:11 corvel-flight 4.12.0 [Corvel 4.12]";

let world;
// The workspace holds its drones: only then does the service take builds for them.
fileWorld(fleet, Object.keys(D).map(id), (w) => (world = w), async (w) => {
  for (const d of Object.values(D)) assert.equal((await w.claim(hkey(d.group), `${NET}.${d.host}`)).status, 200);
});
afterEach(async () => {
  if (world) await tidyUp(world.page);
});

/** The stage a row's Modules cell shows, or null when it shows the module badges. */
const stageOf = (page, droneId) =>
  page.evaluate((i) => {
    const cell = document.querySelector(`tr[data-drone="${i}"] .col-modules`);
    const p = cell?.querySelector("[data-stage]");
    return p ? { stage: p.getAttribute("data-stage"), text: p.textContent } : null;
  }, droneId);

describe("installing builds on simulated drones", () => {
  test("three drones, one failing mid-download: each stage shows in the table, the failed row leaves 20 s later", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    const ids = ["a", "b", "c"].map(id);
    await select(page, ids);
    await page.getByRole("button", { name: "Install build" }).click();
    const dialog = page.getByRole("dialog", { name: "Install build" });
    await dialog.getByText("Applies to 3 drones").waitFor();
    await dialog.getByText("Corvel 4.12").first().waitFor();
    await dialog.getByText("Keep each drone's own settings").waitFor();
    // Picking: a drone can be left out, and taken back.
    await dialog.getByRole("checkbox", { name: /^Select (?!all$)/ }).first().uncheck();
    await dialog.getByText("Applies to 2 drones").waitFor();
    await dialog.getByRole("checkbox", { name: "Select all" }).check();
    await dialog.getByText("Applies to 3 drones").waitFor();
    await shots(page, "install-dialog-choosing");
    await dialog.getByTestId("install-confirm").click();

    // Follow the three Modules cells (the table is drawn behind the dialog too) until both good
    // drones are done and the bad one failed.
    const seen = Object.fromEntries(ids.map((i) => [i, []]));
    let failedAt = null;
    const finished = () => seen[id("a")].at(-1) === "done" && seen[id("b")].at(-1) === "done" && failedAt !== null;
    const follow = (async () => {
      const until = Date.now() + 90_000;
      while (!finished() && Date.now() < until) {
        for (const i of ids) {
          const s = await stageOf(page, i);
          const list = seen[i];
          if (s && list.at(-1) !== s.stage) list.push(s.stage);
          if (i === id("c") && s?.stage === "failed" && failedAt === null) failedAt = Date.now();
        }
        await sleep(100);
      }
    })();

    const running = page.getByRole("dialog", { name: "Installing Corvel 4.12" });
    await running.getByTestId("install-job").waitFor();
    await running.locator('[data-stage="downloading"]').first().waitFor({ timeout: 10_000 });
    await shots(page, "install-dialog-running");
    await running.getByTestId("install-background").click();
    await running.waitFor({ state: "detached" });
    while (!(seen[id("a")].at(-1) === "downloading" || seen[id("a")].at(-1) === "installing") && !finished()) await sleep(100);
    await shots(page, "install-table");
    await follow;
    assert.ok(finished(), `installs did not finish: ${JSON.stringify(seen)}`);
    for (const i of [id("a"), id("b")]) {
      assert.ok(seen[i].includes("downloading"), `${i}: ${seen[i]}`);
      assert.ok(seen[i].includes("installing") || seen[i].includes("restart"), `${i}: ${seen[i]}`);
      assert.equal(seen[i].at(-1), "done");
    }
    assert.ok(seen[id("c")].includes("downloading"), `${id("c")}: ${seen[id("c")]}`);
    const failed = await stageOf(page, id("c"));
    assert.equal(failed.stage, "failed");
    assert.match(failed.text, /^Failed\s*Download failed at 50%/);

    // The drones installed the build the page assigned to them on the service, and said so.
    const installed = await world.api("GET", `builds/installed/?workspace=${world.workspace}&hkeys=${hkey(D.a.group)},${hkey(D.b.group)},${hkey(D.c.group)}`);
    assert.equal(installed.body.installed[hkey(D.a.group)]?.build, BUILD);
    assert.equal(installed.body.installed[hkey(D.b.group)]?.build, BUILD);
    assert.equal(installed.body.installed[hkey(D.c.group)], undefined);
    // The page read the installed builds again: the drones' sub-lines name the build.
    await row(page, id("a")).locator(".drone-sub").getByText(/Corvel 4\.12/).waitFor({ timeout: 5000 });

    // The failed row stays on show for 20 s after it failed, then the cell shows the modules again.
    while ((await stageOf(page, id("c"))) !== null) {
      assert.ok(Date.now() - failedAt < 25_000, "the failed row did not leave");
      await sleep(200);
    }
    const shown = Date.now() - failedAt;
    assert.ok(shown >= 19_000, `the failed row left after ${shown} ms`);
    await row(page, id("c")).locator(".col-modules .mod-badge").first().waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("an install started outside the page is adopted within the progress poll's 1.5 s", async (t) => {
    if (!world) return t.skip("vuzi-bridge or vuzi-sim is not built");
    const { page } = world;
    const key = hkey(D.ext.group);
    const assigned = await world.api("POST", "builds/assign/", { workspace: world.workspace, hkey: key, build: "wendra-nav 2.3.1", by: world.email });
    assert.equal(assigned.status, 200);
    assert.equal(await stageOf(page, id("ext")), null);
    const started = Date.now();
    const r = await fetch(`http://${NET}.${D.ext.host}:5050/download/?device=00:00:00:00:00:00`);
    assert.equal(r.status, 200);
    let s = null;
    while (!(s = await stageOf(page, id("ext")))) {
      assert.ok(Date.now() - started < 5000, "the install was not adopted");
      await sleep(50);
    }
    const took = Date.now() - started;
    assert.ok(took <= 2000, `adopted after ${took} ms`);
    assert.equal(s.stage, "downloading");
    // It is followed to the end like an install of the page's own.
    await row(page, id("ext")).locator('[data-stage="done"]').waitFor({ timeout: 60_000 });
  });
});
