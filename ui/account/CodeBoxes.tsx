import { useEffect, useRef } from "react";
import { useT } from "../i18n";
import { pasteCode } from "./forms";
import s from "./account.module.css";

/** Six one-digit boxes for an e-mailed code; typing moves on, Backspace and arrows move back. */
export function CodeBoxes({ digits, onChange }: { digits: string[]; onChange: (d: string[]) => void }) {
  const t = useT();
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const focus = (i: number) => boxes.current[Math.max(0, Math.min(5, i))]?.focus();
  useEffect(() => focus(0), []);

  const type = (i: number, raw: string) => {
    const only = raw.replace(/\D/g, "");
    const next = [...digits];
    next[i] = only ? only[only.length - 1] : "";
    onChange(next);
    if (only && i < 5) focus(i + 1);
  };

  return (
    <div className={s["code-boxes"]}>
      {digits.map((d, i) => (
        <input
          key={i}
          ref={(el) => (boxes.current[i] = el)}
          className={`input ${s["code-box"]} mono`}
          inputMode="numeric"
          autoComplete={i === 0 ? "one-time-code" : "off"}
          aria-label={`${t("digit")} ${i + 1}`}
          value={d}
          onChange={(e) => type(i, e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Backspace" && !digits[i] && i > 0) {
              e.preventDefault();
              focus(i - 1);
            } else if (e.key === "ArrowLeft") {
              e.preventDefault();
              focus(i - 1);
            } else if (e.key === "ArrowRight") {
              e.preventDefault();
              focus(i + 1);
            }
          }}
          onPaste={(e) => {
            e.preventDefault();
            const { digits: next, focus: at } = pasteCode(e.clipboardData.getData("text"));
            onChange(next);
            focus(at);
          }}
        />
      ))}
    </div>
  );
}
