import { useState } from "react";
import { useT, type TextKey } from "../i18n";
import { Link, navigate } from "../lib/router";
import { AuthFrame } from "./AuthFrame";
import { BusyButton, Field, FormAlert, PasswordInput } from "./controls";
import { accountErrorKey, emailError, followError } from "./forms";
import { afterSignIn, pendingInvite } from "./invite";
import { signIn } from "../workspace/session";
import s from "./account.module.css";

export function SignInPage() {
  const t = useT();
  // An invitation's link waiting for its account fills in the address invited.
  const [email, setEmail] = useState(() => pendingInvite()?.email ?? "");
  const [password, setPassword] = useState("");
  const [remember, setRemember] = useState(true);
  const [errors, setErrors] = useState<{ email?: TextKey | null; password?: TextKey | null }>({});
  const [failure, setFailure] = useState<TextKey | null>(null);
  const [busy, setBusy] = useState(false);

  const checks = (f: { email: string; password: string }) => ({ email: emailError(f.email), password: f.password ? null : ("errPasswordRequired" as TextKey) });
  // An edit takes back what the service said about the old values, and a field's error once it is right.
  const edit = (f: { email: string; password: string }) => {
    setEmail(f.email);
    setPassword(f.password);
    setErrors((e) => followError(e, checks(f)));
    setFailure(null);
  };

  const submit = async () => {
    if (busy) return;
    const next = checks({ email, password });
    setErrors(next);
    setFailure(null);
    if (next.email || next.password) return;
    setBusy(true);
    try {
      await signIn(email, password, remember);
      navigate(afterSignIn(), { replace: true });
    } catch (e) {
      setFailure(accountErrorKey(e));
      setBusy(false);
    }
  };

  return (
    <AuthFrame
      title={t("loginTitle")}
      sub={t("loginSubtitle")}
      cardTitle={
        <>
          <span className="label-long">{t("loginCardTitle")}</span>
          <span className={s["label-short"]}>{t("signIn")}</span>
        </>
      }
      cardSub={t("loginCardSub")}
      below={
        <>
          {t("noAccount")} <Link to="/register">{t("createAccount")}</Link>
        </>
      }
    >
      <form className={s["signin-form"]} noValidate onSubmit={(e) => (e.preventDefault(), void submit())}>
        <FormAlert text={failure ? t(failure) : null} />
        <Field id="signin-email" label={t("email")} error={errors.email}>
          <input
            id="signin-email"
            className="input"
            type="email"
            autoComplete="username"
            placeholder={t("emailPlaceholder")}
            value={email}
            aria-invalid={!!errors.email || undefined}
            aria-describedby={errors.email ? "signin-email-error" : undefined}
            onChange={(e) => edit({ email: e.target.value, password })}
          />
        </Field>
        <Field id="signin-password" label={t("password")} error={errors.password}>
          <PasswordInput id="signin-password" value={password} onChange={(v) => edit({ email, password: v })} placeholder={t("passwordPlaceholder")} autoComplete="current-password" invalid={!!errors.password} />
        </Field>
        <div className={s["signin-row"]}>
          <label className={s.check}>
            <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
            <span>{t("rememberMe")}</span>
          </label>
          <Link to="/forgot-password">{t("forgotPassword")}</Link>
        </div>
        <button type="submit" hidden aria-hidden="true" tabIndex={-1} />
        <BusyButton busy={busy} onClick={() => void submit()} testId="sign-in">
          {t("signIn")}
        </BusyButton>
      </form>
    </AuthFrame>
  );
}
