import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./shell/fonts";
import "./shell/theme.global.css";
import "./shell/page.global.css";
import "./app/styles";
import { App } from "./app/App";
import { startThemeSync, prefs } from "./shell/prefs";
import { langStore, loadLang, LANG_KEY, LANGS, startLangSync, type Lang } from "./i18n";
import { startSessionSync } from "./workspace/session";
import { loadAppInfo } from "./app/appInfo";
import { bridge, invoke } from "./lib/bridge";
import "./app/features";

// Neither the desktop window nor the headless bridge: the page runs on its sample backend,
// which is loaded only then, before anything asks the backend or the service.
const onSamples = bridge().kind === "none";
const ready = onSamples ? import("./sample/start").then((m) => m.runOnSamples()) : Promise.resolve();

// Another window of the same page (the layout check's frames) may change the stored choices.
window.addEventListener("storage", (e) => {
  if (e.key === LANG_KEY && e.newValue && (LANGS as readonly string[]).includes(e.newValue)) {
    const lang = e.newValue as Lang;
    void loadLang(lang).then(() => langStore.set(lang));
  }
  if (e.key?.startsWith("norvale-link.")) prefs.reload();
});

// The page first shows in the stored language, or in English when those texts cannot be loaded.
void ready
  .then(() => {
    startThemeSync();
    startLangSync();
    startSessionSync();
    if (!onSamples) loadAppInfo(invoke);
    return loadLang(langStore.get()).catch(() => undefined);
  })
  .then(() =>
    createRoot(document.getElementById("root")!).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
