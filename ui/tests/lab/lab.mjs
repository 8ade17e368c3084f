// The page against the real backend, real simulated drones and the real workspace service:
// vuzi-bridge serving the built page, vuzi-sim with a fleet on the lab addresses, the service
// on loopback, and Debian's Chromium. Runs only inside the namespace scripts/in-netns.sh makes
// (see tests/CMakeLists.txt), which holds nothing but loopback and the lab addresses.
import { after, before } from "node:test";
import { join } from "node:path";
import { bridgeBinary, launch, simBinary, startBridge, startService, startSim } from "../browser/harness.mjs";

if (process.env.VUZI_NETNS_INSIDE === undefined) {
  throw new Error("the lab's browser tests run only inside scripts/in-netns.sh");
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A hardware key made of one 4-digit group, and the short id the page shows for it. */
export const hkey = (group) => group.repeat(8);
export const shortId = (group) => hkey(group).slice(0, 8).toUpperCase();

/**
 * Everything a lab test needs: the service with a signed-up account, the drones (asking that
 * service for their builds), the bridge, and a signed-in overview page with every drone listed.
 */
export async function startWorld(fleet) {
  const bridgeBin = bridgeBinary();
  const simBin = simBinary();
  if (!bridgeBin || !simBin) return null;
  const service = await startService();
  const email = `lab.${Date.now().toString(36)}@norvale.example`;
  const token = await service.account(email, "Correct-horse-7");
  const sim = await startSim(simBin, fleet, { service: service.url });
  const bridge = await startBridge(bridgeBin, { serviceUrl: service.url });
  const browser = await launch({ viewport: { width: 1360, height: 900 } });
  const page = await browser.ctx.newPage();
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
  const api = (method, path, body) => service.call(method, "/api/v1/" + path, body, token);
  const workspaces = await api("GET", `workspaces/?by=${encodeURIComponent(email)}`);
  const workspace = workspaces.body.workspaces[0].code;
  return {
    page,
    service,
    sim,
    bridge,
    email,
    token,
    workspace,
    api,
    /** A command through the bridge, as the page sends it. */
    async invoke(cmd, args) {
      const r = await fetch(`${bridge.url}invoke/${cmd}`, { method: "POST", headers: { "X-Vuzi-Bridge": bridge.token, "Content-Type": "application/json" }, body: JSON.stringify(args) });
      return r.json();
    },
    /**
     * Claims a drone as a desktop does, through this lab's bridge: for this account's
     * workspace, or for `as` ({token, workspace}) of another account. Answers the service's
     * confirmation, or the drone's refusal as {status: 0, outcome}.
     */
    async claim(key, address, { password = null, as = null } = {}) {
      const t = as?.token ?? token;
      const w = as?.workspace ?? workspace;
      const started = await service.call("POST", "/api/v1/drones/claim/", { workspace: w, hkey: key }, t);
      if (started.status !== 200) return started;
      const out = (await this.invoke("provision_drone", { address, credential: started.body.credential, nonce: started.body.nonce, password })).ok;
      if (out?.kind !== "done") return { status: 0, outcome: out };
      return service.call("POST", "/api/v1/drones/claim/confirm/", { workspace: w, hkey: key, nonce: started.body.nonce, proof: out.proof, handover: out.handover }, t);
    },
    async close() {
      await browser.close();
      await bridge.stop();
      await sim.stop();
      await service.stop();
    },
  };
}

/**
 * One world for a test file: started before its tests, once every drone of `ids` is listed
 * (then `ready(world)` runs, when given), and closed after them. `keep` hands the world (or
 * null, when the binaries are not built) to the file.
 */
export function fileWorld(fleet, ids, keep, ready) {
  let world = null;
  before(async () => {
    world = await startWorld(fleet);
    keep(world);
    if (!world) return;
    await waitForFleet(world.page, ids);
    await ready?.(world);
  });
  after(async () => {
    await world?.close();
  });
}

/** What a test that failed half-way left open (up to three dialogs) is closed, and the selection cleared. */
export async function tidyUp(page) {
  for (let i = 0; i < 3 && (await page.locator(".backdrop").count()); i++) {
    await page.keyboard.press("Escape");
    await sleep(200);
  }
  await clearSelection(page);
}

/** Waits until the table lists every drone (expanding it past its first five rows). */
export async function waitForFleet(page, ids, timeout = 40_000) {
  const more = page.getByRole("button", { name: /^Show all/ });
  const until = Date.now() + timeout;
  for (;;) {
    if (await more.isVisible().catch(() => false)) await more.click();
    const present = await page.evaluate((list) => list.filter((id) => document.querySelector(`tr[data-drone="${id}"]`)), ids);
    const modules = await page.evaluate((list) => list.every((id) => document.querySelector(`tr[data-drone="${id}"] .mod-badge, tr[data-drone="${id}"] [data-stage]`)), ids);
    if (present.length === ids.length && modules) return;
    if (Date.now() > until) throw new Error(`drones not listed in time: ${ids.filter((id) => !present.includes(id)).join(", ")}`);
    await sleep(300);
  }
}

export const row = (page, id) => page.locator(`tr[data-drone="${id}"]`);

export async function select(page, ids) {
  for (const id of ids) await row(page, id).locator("td.col-check input").check();
}

export async function clearSelection(page) {
  const clear = page.getByRole("button", { name: "Clear selection" });
  if (await clear.isVisible().catch(() => false)) await clear.click();
}

/** An item of the strip's "More" menu. */
export async function more(page, item) {
  await page.getByRole("button", { name: "More", exact: true }).click();
  await page.getByRole("menuitem", { name: item, exact: true }).click();
}

export async function openDrawer(page, id) {
  await row(page, id).locator(".col-status").click();
  const drawer = page.locator(".drone-drawer");
  await drawer.waitFor();
  return drawer;
}

export async function closeDrawer(page) {
  const drawer = page.locator(".drone-drawer");
  if (await drawer.isVisible().catch(() => false)) {
    await drawer.getByRole("button", { name: "Close" }).first().click();
    await drawer.waitFor({ state: "detached" });
  }
}

/** The drawer's line for a label ("SD card", "Password", "Public address"): its value in `dd`, its buttons beside. */
export function drawerLine(drawer, label) {
  return drawer.locator(".value-row").filter({ has: drawer.page().locator("dt", { hasText: new RegExp(`^${label}$`) }) });
}

const SHOTS = process.env.VUZI_UI_SHOTS;
const LOOKS = [
  ["light", "EN"],
  ["dark", "EN"],
  ["light", "UA"],
  ["dark", "UA"],
];

/** With VUZI_UI_SHOTS set: the page as it is now, in both themes and both languages. */
export async function shots(page, name) {
  if (!SHOTS) return;
  for (const [theme, lang] of LOOKS) {
    await look(page, theme, lang);
    await sleep(250);
    await page.screenshot({ path: join(SHOTS, `${name}-${theme}-${lang}.png`) });
  }
  await look(page, "light", "EN");
}

async function look(page, theme, lang) {
  await page.evaluate(
    ([th, lg]) => {
      for (const [key, value] of [
        ["norvale-link.theme", th],
        ["norvale-link.lang", lg],
      ]) {
        localStorage.setItem(key, value);
        window.dispatchEvent(new StorageEvent("storage", { key, newValue: value }));
      }
    },
    [theme, lang],
  );
}
