import { setLang, useLang, useT, type Lang } from "../i18n";
import { PageHead } from "../shell/PageHead";
import { prefs, usePrefs, type Theme } from "../shell/prefs";
import { Select } from "../shell/Select";
import { useState } from "react";
import { readLifetime, setLifetime, type Lifetime } from "../account/session";

export function SettingsPage() {
  const t = useT();
  const { theme } = usePrefs();
  const lang = useLang();
  const [days, setDays] = useState<Lifetime>(readLifetime());
  return (
    <>
      <PageHead title={t("settings")} sub={t("settingsSub")} />
      <section className="card panel">
        <div className="panel-head">
          <h2 className="panel-title">{t("preferences")}</h2>
        </div>
        <div className="pref-row">
          <div className="pref-text">
            <div className="pref-name">{t("theme")}</div>
            <div className="hint">{t("themeSub")}</div>
          </div>
          <Select<Theme>
            label={t("theme")}
            value={theme}
            onChange={(v) => prefs.setTheme(v)}
            className="pref-select"
            options={[
              { value: "light", label: t("themeLight") },
              { value: "dark", label: t("themeDark") },
              { value: "system", label: t("themeSystem") },
            ]}
          />
        </div>
        <div className="pref-row">
          <div className="pref-text">
            <div className="pref-name">{t("sessionExpiry")}</div>
            <div className="hint">{t("sessionExpirySub")}</div>
          </div>
          <Select<string>
            label={t("sessionExpiry")}
            value={String(days)}
            onChange={(v) => {
              const d = Number(v) as Lifetime;
              setLifetime(d);
              setDays(d);
            }}
            className="pref-select"
            options={[
              { value: "1", label: t("expiryDay") },
              { value: "7", label: t("expiryWeek") },
              { value: "30", label: t("expiryMonth") },
              { value: "0", label: t("expiryNever") },
            ]}
          />
        </div>
        <div className="pref-row">
          <div className="pref-text">
            <div className="pref-name">{t("language")}</div>
          </div>
          <Select<Lang>
            label={t("language")}
            value={lang}
            onChange={(v) => setLang(v)}
            className="pref-select"
            options={[
              { value: "UA", label: "Українська" },
              { value: "EN", label: "English" },
            ]}
          />
        </div>
      </section>
    </>
  );
}
