import { setLang, useLang, useT, LANGS } from "../i18n";
import s from "./LangSwitch.module.css";

/** Two pressed-state buttons, "UA" and "EN". */
export function LangSwitch() {
  const t = useT();
  const lang = useLang();
  const order = [...LANGS].reverse(); // UA first
  return (
    <div className="lang-switch" role="group" aria-label={t("language")}>
      {order.map((l) => (
        <button key={l} type="button" aria-pressed={lang === l} className={lang === l ? s.on : undefined} onClick={() => void setLang(l)}>
          {l}
        </button>
      ))}
    </div>
  );
}
