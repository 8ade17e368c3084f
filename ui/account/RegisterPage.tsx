import { useState } from "react";
import { useT, type TextKey } from "../i18n";
import { Link, navigate } from "../lib/router";
import { AuthFrame } from "./AuthFrame";
import { CodeBoxes } from "./CodeBoxes";
import { BusyButton, Field, FormAlert, FormNote, PasswordInput, StrengthMeter } from "./controls";
import { accountErrorKey, emailError, followError, strength } from "./forms";
import { afterSignIn, pendingInvite } from "./invite";
import { register, resendCode, verify } from "../workspace/session";
import s from "./account.module.css";

interface Form {
  email: string;
  password: string;
  confirm: string;
  terms: boolean;
}

type Errors = Partial<Record<keyof Form, TextKey | null>>;

export function formErrors(f: Form): Errors {
  return {
    email: emailError(f.email),
    password: !f.password ? "errPasswordRequired" : strength(f.password) === 0 ? "errPasswordShort" : null,
    confirm: !f.confirm ? "errConfirmRequired" : f.confirm !== f.password ? "errPasswordsDiffer" : null,
    terms: f.terms ? null : "errTermsRequired",
  };
}

export function RegisterPage() {
  const t = useT();
  const [form, setForm] = useState<Form>(() => ({ email: pendingInvite()?.email ?? "", password: "", confirm: "", terms: false }));
  const [errors, setErrors] = useState<Errors>({});
  const [failure, setFailure] = useState<TextKey | null>(null);
  const [busy, setBusy] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const set = (p: Partial<Form>) => {
    const next = { ...form, ...p };
    setForm(next);
    setErrors((e) => followError(e, formErrors(next)));
    setFailure(null);
  };

  const submit = async () => {
    if (busy) return;
    const e = formErrors(form);
    setErrors(e);
    setFailure(null);
    if (Object.values(e).some(Boolean)) return;
    setBusy(true);
    try {
      setSentTo(await register(form.email, form.password));
    } catch (err) {
      setFailure(accountErrorKey(err));
    } finally {
      setBusy(false);
    }
  };

  if (sentTo) return <VerifyStep email={sentTo} password={form.password} onBack={() => setSentTo(null)} />;

  return (
    <AuthFrame
      title={t("registerTitle")}
      sub={t("registerSubtitle")}
      cardTitle={t("registerCardTitle")}
      cardSub={t("registerCardSub")}
      below={
        <>
          {t("haveAccount")} <Link to="/login">{t("signIn")}</Link>
        </>
      }
    >
      <form className={s["signin-form"]} noValidate onSubmit={(e) => (e.preventDefault(), void submit())}>
        <FormAlert text={failure ? t(failure) : null} />
        <Field id="reg-email" label={t("email")} error={errors.email}>
          <input
            id="reg-email"
            className="input"
            type="email"
            autoComplete="email"
            placeholder={t("emailPlaceholder")}
            value={form.email}
            aria-invalid={!!errors.email || undefined}
            onChange={(e) => set({ email: e.target.value })}
          />
        </Field>
        <Field id="reg-password" label={t("password")} error={errors.password}>
          <PasswordInput id="reg-password" value={form.password} onChange={(v) => set({ password: v })} placeholder={t("createPassword")} autoComplete="new-password" invalid={!!errors.password} />
          <StrengthMeter password={form.password} />
        </Field>
        <Field id="reg-confirm" label={t("confirmPassword")} error={errors.confirm}>
          <PasswordInput id="reg-confirm" value={form.confirm} onChange={(v) => set({ confirm: v })} placeholder={t("confirmPlaceholder")} autoComplete="new-password" invalid={!!errors.confirm} />
        </Field>
        <div className="field">
          <label className={s.check}>
            <input type="checkbox" checked={form.terms} aria-invalid={!!errors.terms || undefined} onChange={(e) => set({ terms: e.target.checked })} />
            <span>
              {t("agreePrefix")} <Link to="/legal/terms">{t("termsOfService")}</Link> {t("and")} <Link to="/legal/privacy">{t("privacyPolicy")}</Link>.
            </span>
          </label>
          {errors.terms && <FieldError text={t(errors.terms)} />}
        </div>
        <button type="submit" hidden aria-hidden="true" tabIndex={-1} />
        <BusyButton busy={busy} onClick={() => void submit()} testId="create-account">
          {t("createAccountBtn")}
        </BusyButton>
      </form>
    </AuthFrame>
  );
}

function FieldError({ text }: { text: string }) {
  return <div className={s["field-error"]}>{text}</div>;
}

function VerifyStep({ email, password, onBack }: { email: string; password: string; onBack: () => void }) {
  const t = useT();
  const [digits, setDigits] = useState<string[]>(["", "", "", "", "", ""]);
  const [failure, setFailure] = useState<TextKey | null>(null);
  const [note, setNote] = useState(false);
  const [busy, setBusy] = useState(false);
  const complete = digits.every((d) => /^\d$/.test(d));

  const submit = async () => {
    if (busy || !complete) return;
    setBusy(true);
    setFailure(null);
    try {
      await verify(email, digits.join(""), password);
      navigate(afterSignIn(), { replace: true });
    } catch (e) {
      setFailure(accountErrorKey(e));
      setBusy(false);
    }
  };

  const resend = async () => {
    setFailure(null);
    setNote(false);
    try {
      await resendCode(email, password);
      setNote(true);
    } catch (e) {
      setFailure(accountErrorKey(e));
    }
  };

  return (
    <AuthFrame title={t("verifyTitle")} sub={t("verifySubtitle")} cardTitle={t("verifyCardTitle")} cardSub="">
      <form className={s["signin-form"]} noValidate onSubmit={(e) => (e.preventDefault(), void submit())}>
        <p className={s["sent-to"]}>
          {t("sentTo")} <span className="mono">{email}</span>
        </p>
        <FormAlert text={failure ? t(failure) : null} />
        <FormNote text={note ? t("resent") : null} />
        <CodeBoxes digits={digits} onChange={setDigits} />
        <button type="submit" hidden aria-hidden="true" tabIndex={-1} />
        <BusyButton busy={busy} disabled={!complete} onClick={() => void submit()} testId="verify">
          {t("verifyBtn")}
        </BusyButton>
        <p className={s["signin-below"]}>
          {t("noCode")}{" "}
          <button type="button" className="link-btn" onClick={() => void resend()}>
            {t("resend")}
          </button>
        </p>
        <button type="button" className={`link-btn ${s["back-link"]}`} onClick={onBack}>
          {t("backToSignUp")}
        </button>
      </form>
    </AuthFrame>
  );
}
