// The page shell in a real browser: routes, languages, theme, dialog focus, toasts,
// select placement and the layout check page. Runs against the headless bridge when it
// has been built, else against the page in sample mode; the desktop-only parts run with a
// stand-in for the desktop window's bridge.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { serveDist, launch, bridgeBinary, startBridge, SESSION } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const bin = bridgeBinary();

let sample; // static server: the page in a plain browser
let backend; // vuzi-bridge serving the page, when built
let browser;

before(async () => {
  sample = await serveDist();
  if (bin) backend = await startBridge(bin);
  else console.log("# vuzi-bridge not built: the bridge tests run in sample mode");
  browser = await launch({ permissions: ["clipboard-read", "clipboard-write"] });
});
after(async () => {
  await browser?.close();
  await backend?.stop();
  await sample?.close();
});

const base = () => (backend ? backend.url : sample.url);
const seedSession = `if (!localStorage.getItem("norvale-link.session")) localStorage.setItem("norvale-link.session", ${JSON.stringify(SESSION)});`;

async function open(hash, { url = base(), session = true, init, viewport } = {}) {
  const page = await browser.ctx.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.errors = errors;
  if (viewport) await page.setViewportSize(viewport);
  if (session) await page.addInitScript(seedSession);
  if (init) await page.addInitScript(init);
  await page.goto(url + "index.html" + hash);
  await page.waitForSelector(".app");
  return page;
}

async function freshStorage() {
  const page = await browser.ctx.newPage();
  await page.goto(base() + "index.html#/login");
  await page.evaluate(() => localStorage.clear());
  await page.close();
}

function visibleTexts() {
  const out = [];
  const shown = (el) => el && el.checkVisibility({ visibilityProperty: true, opacityProperty: true }) && !el.closest(".sr-only");
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walk.nextNode()) {
    const t = walk.currentNode.textContent.trim();
    if (t && shown(walk.currentNode.parentElement)) out.push(t);
  }
  for (const el of document.querySelectorAll("[placeholder], [title]")) {
    if (!shown(el)) continue;
    if (el.getAttribute("placeholder")) out.push(el.getAttribute("placeholder"));
    if (el.getAttribute("title")) out.push(el.getAttribute("title"));
  }
  return out;
}

// Texts that are the same in both languages: names, numbers, codes, e-mail, sample data.
// The map's credits are the providers' own wording.
const NEUTRAL = /^(NORVALE|Vuzi|NORVALE Vuzi( [\d.]+)?|UA|EN|[A-Z]{2}|[\d\s%.,·:-]+|\S+@\S+|drone-7\.example\.net|Minimize|Maximize or restore|Close|(Imagery )?© .+)$/;

describe(bin ? "against the headless bridge" : "in sample mode", () => {
  test("unknown routes redirect to /overview, replacing the history entry", async () => {
    for (const hash of ["#/nowhere", "#/starlink", "#/drones", "#/", ""]) {
      const page = await open(hash);
      await page.waitForFunction(() => location.hash === "#/overview");
      await page.getByRole("heading", { name: "Overview" }).waitFor();
      await page.close();
    }
    const page = await open("#/map");
    const before = await page.evaluate(() => history.length);
    await page.evaluate(() => (location.hash = "#/no/such/page"));
    await page.waitForFunction(() => location.hash === "#/overview");
    assert.equal(await page.evaluate(() => history.length), before + 1, "the redirect replaced the entry");
    await page.goBack();
    await page.waitForFunction(() => location.hash === "#/map");
    await page.close();
  });

  test("signed-in routes need a session; sign-in pages do not", async () => {
    if (!backend) return; // sample mode always has its sample session
    await freshStorage();
    const page = await open("#/map", { session: false });
    await page.waitForFunction(() => location.hash === "#/login");
    assert.ok(await page.getByRole("group", { name: "Language" }).isVisible());
    await page.close();
  });

  test("the page reaches the backend through the bridge", async () => {
    if (!backend) return;
    const page = await open("#/overview");
    await page.getByRole("button", { name: "Account" }).click();
    await page.getByText(/^NORVALE Vuzi \d+\.\d+\.\d+$/).waitFor();
    assert.equal(await page.locator(".winbar").count(), 0, "no window-control bar outside the desktop window");
    assert.equal(await page.locator(".update-box, .update-btn").count(), 0);
    await page.close();
  });

  test("switching language changes every visible text and the root's language", async () => {
    await freshStorage();
    for (const route of ["#/overview", "#/settings", "#/map", "#/activity", "#/login"]) {
      const page = await open(route);
      assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
      const en = await page.evaluate(visibleTexts);
      await page.getByRole("group", { name: "Language" }).getByRole("button", { name: "UA", exact: true }).click();
      await page.waitForFunction(() => document.documentElement.lang === "uk");
      assert.equal(await page.getByRole("button", { name: "UA", exact: true }).getAttribute("aria-pressed"), "true");
      const ua = await page.evaluate(visibleTexts);
      const same = en.filter((t) => ua.includes(t) && !NEUTRAL.test(t));
      assert.deepEqual(same, [], `${route}: texts left in English`);
      assert.ok(en.length > 3 && ua.length > 3);
      // The choice is stored and survives a reload.
      await page.reload();
      await page.waitForSelector(".app");
      assert.equal(await page.evaluate(() => document.documentElement.lang), "uk");
      await page.getByRole("button", { name: "EN", exact: true }).click();
      await page.close();
    }
  });

  test("dialogs and menus change language too", async () => {
    await freshStorage();
    const page = await open("#/overview");
    const texts = {};
    for (const lang of ["EN", "UA"]) {
      await page.getByRole("button", { name: lang, exact: true }).click();
      await page.getByTestId("add-drone").click();
      await page.getByRole("dialog").waitFor();
      const inDialog = await page.evaluate(visibleTexts);
      await page.keyboard.press("Escape");
      await page.locator(".user-btn").click();
      await page.getByRole("menu").waitFor();
      const inMenu = await page.$$eval('[role="menu"]', (ms) => ms.map((m) => m.innerText));
      await page.keyboard.press("Escape");
      texts[lang] = [...inDialog, ...inMenu.join("\n").split("\n").map((x) => x.trim()).filter(Boolean)];
    }
    const same = texts.EN.filter((t) => texts.UA.includes(t) && !NEUTRAL.test(t));
    assert.deepEqual(same, [], "texts left in English");
    await page.getByRole("button", { name: "EN", exact: true }).click();
    await page.close();
  });

  test("switching theme flips data-theme and the colour scheme", async () => {
    await freshStorage();
    const page = await open("#/settings");
    const root = () => page.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.style.colorScheme]);
    assert.deepEqual(await root(), ["light", "light"]);
    await page.getByRole("button", { name: "Theme" }).click();
    await page.getByRole("option", { name: "Dark" }).click();
    assert.deepEqual(await root(), ["dark", "dark"]);
    assert.equal(await page.evaluate(() => localStorage.getItem("norvale-link.theme")), "dark");
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, "rgb(12, 15, 20)");
    // "system" on a dark system: dark on the overview, light on the sign-in page.
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => matchMedia("(prefers-color-scheme: dark)").matches);
    await page.getByRole("button", { name: "Theme" }).click();
    await page.getByRole("option", { name: "Match system" }).click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light"); // follows the system live
    assert.deepEqual(await root(), ["light", "light"]);
    await page.emulateMedia({ colorScheme: "dark" });
    await page.evaluate(() => (location.hash = "#/login"));
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await page.evaluate(() => (location.hash = "#/overview"));
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await page.evaluate(() => localStorage.setItem("norvale-link.theme", "blue"));
    await page.reload();
    await page.waitForSelector(".app");
    assert.deepEqual(await root(), ["light", "light"], '"blue" reads as light');
    await page.close();
  });

  test("the start-up splash: in the stored theme before the script runs, then replaced by the page", async () => {
    // [stored theme, system dark, route, theme of the splash]
    const cases = [
      [null, false, "#/overview", "light"],
      ["dark", false, "#/overview", "dark"],
      ["light", true, "#/overview", "light"],
      ["system", true, "#/overview", "dark"],
      ["system", true, "#/login", "light"],
      ["system", false, "#/overview", "light"],
      ["blue", true, "#/overview", "light"],
    ];
    for (const [stored, systemDark, hash, want] of cases) {
      const label = `${stored} on a ${systemDark ? "dark" : "light"} system at ${hash}`;
      const page = await browser.ctx.newPage();
      await page.emulateMedia({ colorScheme: systemDark ? "dark" : "light" });
      await page.addInitScript((theme) => {
        if (theme === null) localStorage.removeItem("norvale-link.theme");
        else localStorage.setItem("norvale-link.theme", theme);
      }, stored);
      // Without the page's script, what shows is the splash alone.
      await page.route(/\/assets\/index-[^/]*\.js$/, (r) => r.abort());
      await page.goto(base() + "index.html" + hash);
      await page.waitForSelector(".boot-splash");
      const shown = await page.evaluate(() => ({
        theme: document.documentElement.dataset.theme,
        scheme: document.documentElement.style.colorScheme,
        bg: getComputedStyle(document.body).backgroundColor,
        marks: [...document.querySelectorAll(".boot-splash img")].filter((i) => i.checkVisibility()).map((i) => i.getAttribute("src")),
        word: document.querySelector(".boot-splash").textContent.trim(),
      }));
      assert.deepEqual(
        shown,
        {
          theme: want,
          scheme: want,
          bg: want === "dark" ? "rgb(12, 15, 20)" : "rgb(244, 246, 249)",
          marks: [want === "dark" ? "./brand/norvale-mark-light.png" : "./brand/norvale-mark.png"],
          word: "NORVALE Vuzi",
        },
        label,
      );
      await page.close();
    }
    await freshStorage();
    const page = await open("#/overview");
    assert.equal(await page.locator(".boot-splash").count(), 0, "the page's first screen replaces the splash");
    await page.close();
  });

  test("a dialog takes focus, returns it and closes on Escape", async () => {
    const page = await open("#/overview");
    const opener = page.getByRole("button", { name: "Add drone" });
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Add drone" });
    await dialog.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), "add-drone-host");
    assert.equal(await page.evaluate(() => document.body.style.overflow), "hidden");
    await page.keyboard.type("not a host!");
    await page.getByText("Enter a valid hostname or IP address.").waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), "add-drone");
    assert.equal(await page.evaluate(() => document.body.style.overflow), "");
    // The backdrop closes it too; a press inside does not.
    await opener.click();
    await dialog.waitFor();
    await page.mouse.click(5, 400);
    await dialog.waitFor({ state: "detached" });
    await page.close();
  });

  test("a select near the bottom of the window opens upward", async () => {
    const page = await open("#/settings", { viewport: { width: 1024, height: 320 } });
    const trigger = page.getByRole("button", { name: "Theme" });
    await trigger.click();
    const list = page.getByRole("listbox", { name: "Theme" });
    await list.waitFor();
    const t = await trigger.boundingBox();
    const l = await list.boundingBox();
    assert.ok(l.y + l.height <= t.y + 1, `list ${JSON.stringify(l)} above trigger ${JSON.stringify(t)}`);
    assert.equal(Math.round(l.width), Math.round(t.width), "as wide as the trigger");
    await page.keyboard.press("Escape");
    await list.waitFor({ state: "detached" });
    // With room below it opens downward.
    await page.setViewportSize({ width: 1024, height: 900 });
    await trigger.click();
    const l2 = await list.boundingBox();
    assert.ok(l2.y >= t.y + t.height - 1);
    await page.close();
  });

  test("the side bar collapses and remembers it", async () => {
    await freshStorage();
    const page = await open("#/overview");
    const width = () => page.evaluate(() => Math.round(document.querySelector(".sidebar").getBoundingClientRect().width));
    await page.getByRole("button", { name: "Collapse sidebar" }).click();
    await page.waitForFunction(() => Math.round(document.querySelector(".sidebar").getBoundingClientRect().width) === 72);
    await page.reload();
    await page.getByRole("button", { name: "Expand sidebar" }).waitFor();
    assert.equal(await width(), 72);
    await page.getByRole("button", { name: "Expand sidebar" }).click();
    await page.waitForFunction(() => Math.round(document.querySelector(".sidebar").getBoundingClientRect().width) === 236);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("lab-ua.html runs both functions on its four widths without a fault", async () => {
    await freshStorage();
    const page = await browser.ctx.newPage();
    await page.addInitScript(seedSession);
    await page.goto(base() + "lab-ua.html");
    await page.waitForFunction(() => [...document.querySelectorAll("iframe")].every((f) => f.contentDocument?.querySelector("[data-testid=add-drone]")));
    const widths = await page.$$eval("figcaption", (c) => c.map((x) => x.textContent));
    assert.deepEqual(widths, ["360 px", "412 px", "768 px", "1024 px"]);
    for (const lang of ["UA", "EN"]) {
      await page.evaluate((l) => window.labSetLanguage(l), lang);
      const langs = await page.$$eval("iframe", (fs) => fs.map((f) => f.contentDocument.documentElement.lang));
      assert.deepEqual(langs, Array(4).fill(lang === "UA" ? "uk" : "en"));
      const rows = await page.evaluate(() =>
        window.labCheckDialog("add drone", "(doc) => doc.querySelector('[data-testid=add-drone]').click()"),
      );
      assert.equal(rows.length, 4);
      for (const r of rows) {
        assert.equal(r.opened, true, JSON.stringify(r));
        assert.equal(r.inside, true, JSON.stringify(r));
        assert.equal(r.sideScroll, 0, JSON.stringify(r));
        assert.equal(r.footerFits, true, JSON.stringify(r));
        assert.deepEqual(r.faults, [], JSON.stringify(r));
      }
      // Escape closed every dialog again.
      const open = await page.$$eval("iframe", (fs) => fs.filter((f) => f.contentDocument.querySelector(".dialog-panel")).length);
      assert.equal(open, 0);
    }
    // A function that throws gives a row with its message; one that opens nothing says so.
    const bad = await page.evaluate(() => window.labCheckDialog("broken", "() => { throw new Error('x'.repeat(200)) }"));
    assert.equal(bad[0].error.length, 80);
    const none = await page.evaluate(() => window.labCheckDialog("nothing", "() => {}"));
    assert.deepEqual(none.map((r) => r.opened), [false, false, false, false]);
    await page.close();
  });
});

describe("in sample mode", () => {
  test("the global search finds drones by keyboard and opens one", async () => {
    const page = await open("#/overview", { url: sample.url });
    const box = page.getByRole("combobox");
    await box.fill("a");
    assert.equal(await page.getByRole("option").count(), 8, "at most 8 results");
    await box.fill("ri");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").waitFor();
    await page.waitForFunction(() => location.hash === "#/overview");
    assert.equal(await box.inputValue(), "");
    await page.close();
  });

  test("two toasts in quick succession: the second shows a full 2.6 s", async () => {
    const page = await open("#/overview", { url: sample.url });
    await page.getByRole("combobox").fill("ridge");
    await page.keyboard.press("Enter");
    const drawer = page.getByRole("dialog");
    await drawer.waitFor();
    const copies = drawer.locator(".copyable");
    await copies.nth(0).click();
    const status = page.getByRole("status").filter({ hasText: /./ }).last();
    await page.getByText("Address copied").waitFor();
    await sleep(1200);
    await copies.nth(1).click();
    const t0 = Date.now();
    await page.getByText("Coordinates copied").waitFor();
    assert.equal(await page.getByText("Address copied").count(), 0, "replaced at once");
    await sleep(2300 - (Date.now() - t0));
    assert.ok(await page.getByText("Coordinates copied").isVisible(), "still shown at 2.3 s");
    await page.getByText("Coordinates copied").waitFor({ state: "detached", timeout: 1500 });
    assert.ok(Date.now() - t0 >= 2400, "not before 2.6 s (less the time the click took)");
    void status;
    await page.close();
  });
});

const fakeDesktop = `
  window.__calls = [];
  let version = "0.1.39";
  window.__offer = (v) => (version = v);
  window.__VUZI__ = { desktop: true, invoke(cmd, args, onEvent) {
    window.__calls.push(cmd);
    if (cmd === "updater_check") return Promise.resolve({ version, notes: null, date: null });
    if (cmd === "updater_download") return new Promise((resolve) => {
      const go = () => window.__go ? start() : setTimeout(go, 20);
      const start = () => {
      onEvent({ event: "Started", data: { contentLength: 1000 } });
      let sent = 0;
      const t = setInterval(() => {
        sent += 150;
        onEvent({ event: "Progress", data: { chunkLength: 150 } });
        if (sent >= 1200) { clearInterval(t); setTimeout(() => { onEvent({ event: "Finished" }); resolve(null); }, 600); }
      }, 120);
      };
      go();
    });
    if (cmd === "updater_install" || cmd === "restart_app" || cmd.startsWith("window_")) return Promise.resolve(null);
    return Promise.reject("Dazo Voza is not available");
  }};`;

describe("in the desktop window", () => {
  test("window controls, drag regions and the update prompt", async () => {
    const page = await open("#/overview", { url: sample.url, init: fakeDesktop + "window.__go = false;" });
    const bar = page.getByRole("toolbar", { name: "Window controls" });
    await bar.waitFor();
    assert.equal(Math.round((await bar.boundingBox()).height), 34);
    for (const [name, cmd] of [["Minimize window", "window_minimize"], ["Maximize or restore window", "window_toggle_maximize"], ["Close window", "window_close"]]) {
      await page.getByRole("button", { name }).click();
      assert.ok((await page.evaluate(() => window.__calls)).includes(cmd), cmd);
    }
    const drags = () => page.evaluate(() => window.__calls.filter((c) => c === "window_start_drag").length);
    const top = await page.locator(".topbar").boundingBox();
    await page.mouse.click(top.x + top.width * 0.62, top.y + 8);
    assert.equal(await drags(), 1, "empty top bar drags");
    await page.getByRole("combobox").click();
    assert.equal(await drags(), 1, "the search field does not");

    // Downloading: the percentage rises to at most 99, then "Restart to update".
    await page.getByText("Downloading update").waitFor();
    await page.evaluate(() => (window.__go = true));
    const seen = [];
    while (!(await page.getByRole("button", { name: "Restart to update" }).count())) {
      const p = await page.locator(".update-pct").textContent().catch(() => null);
      if (p) seen.push(parseInt(p, 10));
      await sleep(40);
    }
    assert.ok(seen.length >= 3, JSON.stringify(seen));
    assert.ok(seen.every((v, i) => v <= 99 && (i === 0 || v >= seen[i - 1])), JSON.stringify(seen));
    assert.equal(Math.max(...seen), 99);

    await page.evaluate(() => window.__offer("0.1.38"));
    await page.getByRole("button", { name: "Restart to update" }).click();
    await page.waitForFunction(() => window.__calls.includes("restart_app"));
    const tail = await page.evaluate(() => window.__calls.filter((c) => c.startsWith("updater") || c === "restart_app").slice(-3));
    assert.deepEqual(tail, ["updater_check", "updater_install", "restart_app"]);
    assert.ok(await page.getByRole("button", { name: "Restarting..." }).isDisabled());
    await page.close();
  });

  test("a phone user agent gets an empty drag bar and no update prompt", async () => {
    const page = await open("#/overview", {
      url: sample.url,
      init: `Object.defineProperty(navigator, "userAgent", { get: () => "Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile" });` + fakeDesktop,
    });
    await page.locator(".winbar").waitFor();
    assert.equal(await page.getByRole("toolbar", { name: "Window controls" }).count(), 0);
    await sleep(300);
    assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.startsWith("updater")).length), 0);
    await page.close();
  });
});
