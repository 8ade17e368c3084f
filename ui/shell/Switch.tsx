import s from "./Switch.module.css";

/** An on/off switch named by `label`; disabled switches show their value only. */
export function Switch({ on, label, disabled, onChange }: { on: boolean; label: string; disabled?: boolean; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      className={`${s.switch}${on ? ` ${s.on}` : ""}`}
      aria-checked={on}
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={() => onChange(!on)}
    >
      <span className={s["switch-knob"]} aria-hidden="true" />
    </button>
  );
}
