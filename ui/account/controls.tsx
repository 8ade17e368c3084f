import { useState, type ReactNode } from "react";
import { AlertCircle, CheckCircle2, Eye, EyeOff, Loader2 } from "lucide-react";
import { useT, type TextKey } from "../i18n";
import { strength, STRENGTH_LEVELS } from "./forms";
import s from "./account.module.css";

/** A labelled field with its error under it. */
export function Field(props: { id: string; label: string; error?: TextKey | null; children: ReactNode; aside?: ReactNode }) {
  const t = useT();
  return (
    <div className="field">
      <div className={s["field-label-row"]}>
        <label htmlFor={props.id}>{props.label}</label>
        {props.aside}
      </div>
      {props.children}
      {props.error && (
        <div className={s["field-error"]} id={props.id + "-error"}>
          <AlertCircle size={14} aria-hidden="true" />
          <span>{t(props.error)}</span>
        </div>
      )}
    </div>
  );
}

/** A password input with a show/hide button. */
export function PasswordInput(props: {
  id: string;
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
  autoComplete: string;
  invalid?: boolean;
  autoFocus?: boolean;
  onEnter?: () => void;
}) {
  const t = useT();
  const [shown, setShown] = useState(false);
  return (
    <div className={s["password-input"]}>
      <input
        id={props.id}
        className="input"
        type={shown ? "text" : "password"}
        value={props.value}
        placeholder={props.placeholder}
        autoComplete={props.autoComplete}
        autoFocus={props.autoFocus}
        aria-invalid={props.invalid || undefined}
        aria-describedby={props.invalid ? props.id + "-error" : undefined}
        onChange={(e) => props.onChange(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && props.onEnter?.()}
      />
      <button type="button" className={`icon-btn ${s["password-eye"]}`} aria-label={shown ? t("hidePassword") : t("showPassword")} title={shown ? t("hidePassword") : t("showPassword")} onClick={() => setShown(!shown)}>
        {shown ? <EyeOff size={16} /> : <Eye size={16} />}
      </button>
    </div>
  );
}

/** Four bars and the level's name beside the hint. */
export function StrengthMeter({ password }: { password: string }) {
  const t = useT();
  const score = strength(password);
  const level = STRENGTH_LEVELS[score];
  return (
    <div className={s.strength} data-score={score}>
      <div className={s["strength-bars"]} aria-hidden="true">
        {[1, 2, 3, 4].map((i) => (
          <span key={i} style={{ background: password && i <= score ? level.color : undefined }} />
        ))}
      </div>
      <div className={s["strength-line"]}>
        <span className="hint">{t("passwordHint")}</span>
        {password && (
          // The "too short" level's colour is the empty bars' grey, unreadable as text on the
          // white card: its name takes the muted text colour instead.
          <span className={s["strength-name"]} style={{ color: score === 0 ? "var(--text-3)" : level.color }}>
            {t(level.key)}
          </span>
        )}
      </div>
    </div>
  );
}

/** The error alert above a form's fields. */
export function FormAlert({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div className={s["form-alert"]} role="alert">
      <AlertCircle size={16} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

/** A quiet note that something went well. */
export function FormNote({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div className={s["form-note"]} role="status">
      <CheckCircle2 size={16} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

/** A primary button that shows it is working and cannot be pressed meanwhile. */
export function BusyButton(props: { busy: boolean; disabled?: boolean; onClick: () => void; children: ReactNode; testId?: string }) {
  return (
    <button
      type="button"
      className="btn primary wide"
      disabled={props.busy || props.disabled}
      aria-busy={props.busy || undefined}
      data-testid={props.testId}
      onClick={props.onClick}
    >
      {props.busy && <Loader2 size={16} className="spin" aria-hidden="true" />}
      <span>{props.children}</span>
    </button>
  );
}
