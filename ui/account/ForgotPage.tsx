import { useState } from "react";
import { useT, type TextKey } from "../i18n";
import { Link } from "../lib/router";
import { AuthFrame } from "./AuthFrame";
import { BusyButton, Field, FormAlert, FormNote } from "./controls";
import { accountErrorKey, emailError } from "./forms";
import { requestReset } from "../workspace/session";
import s from "./account.module.css";

export function ForgotPage() {
  const t = useT();
  const [email, setEmail] = useState("");
  const [error, setError] = useState<TextKey | null>(null);
  const [failure, setFailure] = useState<TextKey | null>(null);
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState<string | null>(null);

  const submit = async () => {
    if (busy) return;
    const e = emailError(email);
    setError(e);
    setFailure(null);
    if (e) return;
    setBusy(true);
    try {
      await requestReset(email);
      setSent(email.trim());
    } catch (err) {
      setFailure(accountErrorKey(err));
    } finally {
      setBusy(false);
    }
  };

  if (sent)
    return (
      <AuthFrame title={t("resetTitle")} sub={t("resetSubtitle")} cardTitle={t("checkInbox")} cardSub={t("resetSentBody", { email: sent })}>
        <FormNote text={t("resetSent")} />
        <Link to="/login" className="btn primary wide">
          {t("backToSignIn")}
        </Link>
      </AuthFrame>
    );

  return (
    <AuthFrame title={t("resetTitle")} sub={t("resetSubtitle")} cardTitle={t("resetCardTitle")} cardSub={t("resetCardSub")}>
      <form className={s["signin-form"]} noValidate onSubmit={(e) => (e.preventDefault(), void submit())}>
        <FormAlert text={failure ? t(failure) : null} />
        <Field id="reset-email" label={t("email")} error={error}>
          <input
            id="reset-email"
            className="input"
            type="email"
            autoComplete="email"
            autoFocus
            placeholder={t("emailPlaceholder")}
            value={email}
            aria-invalid={!!error || undefined}
            onChange={(e) => {
              setEmail(e.target.value);
              setError((shown) => (shown ? emailError(e.target.value) : shown));
              setFailure(null);
            }}
          />
        </Field>
        <button type="submit" hidden aria-hidden="true" tabIndex={-1} />
        <BusyButton busy={busy} onClick={() => void submit()} testId="send-reset">
          {t("sendResetLink")}
        </BusyButton>
        <Link to="/login" className={s["back-link"]}>
          {t("backToSignIn")}
        </Link>
      </form>
    </AuthFrame>
  );
}
