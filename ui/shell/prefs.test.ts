import { readStoredPrefs, resolveTheme, prefs, prefsStore, startThemeSync } from "./prefs";
import { readChoice, readUiState, writeRaw, writeUiState } from "../lib/storage";

beforeEach(() => localStorage.clear());

describe("stored preferences", () => {
  it.each([
    [{}, { theme: "light", alertLevel: "all", basemap: "city", trails: true }],
    [{ "norvale-link.theme": "blue" }, { theme: "light" }],
    [{ "norvale-link.theme": "dark" }, { theme: "dark" }],
    [{ "norvale-link.theme": "DARK" }, { theme: "light" }],
    [{ "norvale-link.alerts": "critical" }, { alertLevel: "critical" }],
    [{ "norvale-link.alerts": "some" }, { alertLevel: "all" }],
    [{ "norvale-link.basemap": "satellite" }, { basemap: "satellite" }],
    [{ "norvale-link.basemap": "terrain" }, { basemap: "city" }],
    [{ "norvale-link.trails": "off" }, { trails: false }],
    [{ "norvale-link.trails": "no" }, { trails: true }],
  ])("%j reads as %j", (stored, want) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v as string);
    expect(readStoredPrefs(false)).toMatchObject(want);
  });

  it("reads the language choice with its default", () => {
    const langs = ["EN", "UA"] as const;
    expect(readChoice("norvale-link.lang", langs, "EN")).toBe("EN");
    localStorage.setItem("norvale-link.lang", "UA");
    expect(readChoice("norvale-link.lang", langs, "EN")).toBe("UA");
    localStorage.setItem("norvale-link.lang", "uk");
    expect(readChoice("norvale-link.lang", langs, "EN")).toBe("EN");
  });

  it("writes each setting at once", () => {
    prefs.setTheme("system");
    prefs.setAlertLevel("none");
    prefs.setBasemap("satellite");
    prefs.setTrails(false);
    expect({ ...localStorage }).toMatchObject({
      "norvale-link.theme": "system",
      "norvale-link.alerts": "none",
      "norvale-link.basemap": "satellite",
      "norvale-link.trails": "off",
    });
  });
});

describe("page state", () => {
  it.each([
    [undefined, false, false],
    ["true", false, true],
    ["{not json", false, false],
    ['"yes"', false, false], // wrong kind reads as the default
    ['"week"', "all", "week"],
    ["[1,2]", "all", "all"],
  ])("stored %s with default %j reads %j", (raw, fallback, want) => {
    if (raw !== undefined) localStorage.setItem("norvale-link.ui.x", raw);
    expect(readUiState("x", fallback)).toBe(want);
  });

  it("ignores a write the storage refuses", () => {
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => writeUiState("sidebar.collapsed", true)).not.toThrow();
    expect(() => writeRaw("norvale-link.theme", "dark")).not.toThrow();
    spy.mockRestore();
    expect(readUiState("sidebar.collapsed", false)).toBe(false);
  });
});

describe("theme", () => {
  it.each([
    ["light", false, true, "light"],
    ["dark", true, false, "dark"],
    ["system", false, true, "dark"],
    ["system", true, true, "light"], // sign-in pages pin light
    ["system", false, false, "light"],
    ["dark", true, true, "dark"], // the pin only affects "system"
  ] as const)("%s pin=%s systemDark=%s → %s", (theme, pin, dark, want) => {
    expect(resolveTheme(theme, pin, dark)).toBe(want);
  });

  it("writes the resolved theme to the root and follows the pin", () => {
    const stop = startThemeSync(document);
    prefs.setTheme("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(document.documentElement.style.colorScheme).toBe("dark");
    prefs.setTheme("system");
    prefsStore.set({ ...prefsStore.get(), systemDark: true, resolved: "dark" });
    prefs.setPinLight(true);
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    prefs.setPinLight(false);
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    stop();
  });
});
