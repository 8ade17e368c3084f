import { useEffect } from "react";
import { ArrowLeft } from "lucide-react";
import { useLang, useT } from "../i18n";
import { LangSwitch } from "../shell/LangSwitch";
import { navigate } from "../lib/router";
import { Brand } from "../shell/Brand";
import { LEGAL, LEGAL_DATE, type LegalDoc } from "./legal/texts";
import s from "./account.module.css";

/** The privacy notice or the terms of use, in the current language. */
export function LegalPage({ doc }: { doc: LegalDoc }) {
  const t = useT();
  const lang = useLang();
  const text = LEGAL[lang][doc];
  useEffect(() => {
    const before = document.title;
    document.title = `${text.title} — NORVALE Vuzi`;
    return () => {
      document.title = before;
    };
  }, [text.title]);
  return (
    <div className={s.legal}>
      <div className={s["legal-top"]}>
        <button type="button" className="btn ghost" aria-label={t("back")} onClick={() => (window.history.length > 1 ? window.history.back() : navigate("/login", { replace: true }))}>
          <ArrowLeft size={16} />
          <span>{t("back")}</span>
        </button>
        <Brand size={28} />
        <LangSwitch />
      </div>
      <article className="legal-body card">
        <h1 className="page-title">{text.title}</h1>
        <p className="legal-date mono">{LEGAL_DATE}</p>
        <p className={s["legal-intro"]}>{text.intro}</p>
        {text.sections.map((section, i) => (
          <section key={i}>
            <h2>{section.title}</h2>
            {section.paragraphs.map((p, j) => (
              <p key={j}>{p}</p>
            ))}
          </section>
        ))}
      </article>
    </div>
  );
}
