import "./Switch.css";

/** An on/off switch with its label beside it. */
export function Switch(props: { checked: boolean; onChange: (on: boolean) => void; label: string; disabled?: boolean; title?: string; hideLabel?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      className="switch"
      aria-checked={props.checked}
      aria-label={props.hideLabel ? props.label : undefined}
      disabled={props.disabled}
      title={props.title}
      onClick={() => props.onChange(!props.checked)}
    >
      <span className="switch-track" aria-hidden>
        <span className="switch-knob" />
      </span>
      {!props.hideLabel && <span className="switch-label">{props.label}</span>}
    </button>
  );
}
