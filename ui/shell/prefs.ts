import { createStore, useStore } from "../lib/store";
import { readChoice, readRaw, writeRaw } from "../lib/storage";

export const THEMES = ["light", "dark", "system"] as const;
export const ALERT_LEVELS = ["critical", "all", "none"] as const;
export const BASEMAPS = ["city", "satellite"] as const;
export type Theme = (typeof THEMES)[number];
export type AlertLevel = (typeof ALERT_LEVELS)[number];
export type Basemap = (typeof BASEMAPS)[number];
export type ResolvedTheme = "light" | "dark";

export const PREF_KEYS = {
  theme: "norvale-link.theme",
  alerts: "norvale-link.alerts",
  basemap: "norvale-link.basemap",
  trails: "norvale-link.trails",
} as const;

export interface Prefs {
  theme: Theme;
  resolved: ResolvedTheme;
  alertLevel: AlertLevel;
  basemap: Basemap;
  trails: boolean;
  pinLight: boolean;
  systemDark: boolean;
}

/** "system" follows the OS, except that the sign-in pages pin it to light while shown. */
export function resolveTheme(theme: Theme, pinLight: boolean, systemDark: boolean): ResolvedTheme {
  if (theme !== "system") return theme;
  if (pinLight) return "light";
  return systemDark ? "dark" : "light";
}

export function readStoredPrefs(systemDark: boolean, pinLight = false): Prefs {
  const theme = readChoice(PREF_KEYS.theme, THEMES, "light");
  return {
    theme,
    resolved: resolveTheme(theme, pinLight, systemDark),
    alertLevel: readChoice(PREF_KEYS.alerts, ALERT_LEVELS, "all"),
    basemap: readChoice(PREF_KEYS.basemap, BASEMAPS, "city"),
    // Only an explicit "off" turns trails off.
    trails: readRaw(PREF_KEYS.trails) !== "off",
    pinLight,
    systemDark,
  };
}

const darkQuery = (): MediaQueryList | null =>
  typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-color-scheme: dark)")
    : null;

export const prefsStore = createStore<Prefs>(readStoredPrefs(darkQuery()?.matches ?? false));

function update(patch: Partial<Prefs>) {
  prefsStore.set((p) => {
    const next = { ...p, ...patch };
    next.resolved = resolveTheme(next.theme, next.pinLight, next.systemDark);
    return next;
  });
}

export const prefs = {
  get: () => prefsStore.get(),
  setTheme(theme: Theme) {
    writeRaw(PREF_KEYS.theme, theme);
    update({ theme });
  },
  setAlertLevel(alertLevel: AlertLevel) {
    writeRaw(PREF_KEYS.alerts, alertLevel);
    update({ alertLevel });
  },
  setBasemap(basemap: Basemap) {
    writeRaw(PREF_KEYS.basemap, basemap);
    update({ basemap });
  },
  setTrails(on: boolean) {
    writeRaw(PREF_KEYS.trails, on ? "on" : "off");
    update({ trails: on });
  },
  setPinLight(pinLight: boolean) {
    update({ pinLight });
  },
  /** Re-reads storage, e.g. after another frame of the same page changed it. */
  reload() {
    const p = prefsStore.get();
    prefsStore.set(readStoredPrefs(p.systemDark, p.pinLight));
  },
};

export function usePrefs(): Prefs {
  return useStore(prefsStore);
}

/** Writes the resolved theme to the root and follows the OS colour preference live. */
export function startThemeSync(doc: Document = document): () => void {
  const apply = () => {
    const { resolved, systemDark } = prefsStore.get();
    doc.documentElement.setAttribute("data-theme", resolved);
    doc.documentElement.style.colorScheme = resolved;
    setFavicon(doc, systemDark);
  };
  apply();
  const unsub = prefsStore.subscribe(apply);
  const mq = darkQuery();
  const onChange = (e: MediaQueryListEvent) => update({ systemDark: e.matches });
  mq?.addEventListener?.("change", onChange);
  return () => {
    unsub();
    mq?.removeEventListener?.("change", onChange);
  };
}

function setFavicon(doc: Document, systemDark: boolean) {
  let link = doc.querySelector<HTMLLinkElement>("link[rel='icon'][data-live]");
  if (!link) {
    doc.querySelectorAll("link[rel='icon']").forEach((l) => l.remove());
    link = doc.createElement("link");
    link.rel = "icon";
    link.type = "image/png";
    link.setAttribute("data-live", "");
    doc.head.appendChild(link);
  }
  const href = systemDark ? "./brand/favicon-light.png" : "./brand/favicon-dark.png";
  if (link.getAttribute("href") !== href) link.setAttribute("href", href);
}
