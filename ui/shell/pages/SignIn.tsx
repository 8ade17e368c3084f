import { useT, type TextKey } from "../../i18n";
import { LangSwitch } from "../LangSwitch";
import { Brand } from "../Sidebar";
import { Link } from "../router";
import { useSession } from "../session";
import type { PublicRoute } from "../routes";

const HEADS: Record<PublicRoute, [TextKey, TextKey]> = {
  "/login": ["loginTitle", "loginSubtitle"],
  "/register": ["registerTitle", "registerSubtitle"],
  "/forgot-password": ["resetTitle", "resetSubtitle"],
  "/legal/privacy": ["privacyPolicy", "loginSubtitle"],
  "/legal/terms": ["termsOfService", "loginSubtitle"],
};

/** The sign-in pages' frame: brand, title and the language switch. The forms come with the account work. */
export function SignInPage({ path }: { path: PublicRoute }) {
  const t = useT();
  const session = useSession();
  const [title, sub] = HEADS[path];
  return (
    <div className="signin">
      <div className="signin-card card">
        <div className="signin-top">
          <Brand size={30} />
          <LangSwitch />
        </div>
        <h1 className="page-title">{t(title)}</h1>
        {path.startsWith("/legal") ? null : <p className="page-sub">{t(sub)}</p>}
        {session ? (
          <Link to="/overview" className="btn primary">
            {t("signIn")}
          </Link>
        ) : path !== "/login" ? (
          <Link to="/login" className="link-btn">
            {t("backToSignIn")}
          </Link>
        ) : null}
      </div>
    </div>
  );
}
