import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { ChevronDown, Pencil } from "lucide-react";
import { claimPopup, watchPopupClose } from "./overlay";
import { placeSelect } from "./placement";
import s from "./Select.module.css";

export interface SelectOption<V extends string> {
  value: V;
  label: ReactNode;
  icon?: ReactNode;
  badge?: ReactNode;
  group?: string;
  disabled?: boolean;
  onEdit?: () => void;
  editLabel?: string;
}

export interface SelectProps<V extends string> {
  value: V;
  options: SelectOption<V>[];
  onChange: (v: V) => void;
  label: string; // accessible name
  locked?: boolean;
  className?: string;
}

interface Pos {
  top?: number;
  bottom?: number;
  left: number;
  width: number;
  maxHeight: number;
  up: boolean;
}

export function Select<V extends string>({ value, options, onChange, label, locked, className }: SelectProps<V>) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [pos, setPos] = useState<Pos | null>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const listId = useId();
  const chosen = options.find((o) => o.value === value);
  const close = useCallback(() => setOpen(false), []);

  useEffect(() => {
    if (!open) return;
    const release = claimPopup(close);
    const unwatch = watchPopupClose(() => [trigger.current, list.current], close, () => trigger.current);
    return () => {
      release();
      unwatch();
    };
  }, [open, close]);

  useLayoutEffect(() => {
    if (!open || !trigger.current) return;
    const r = trigger.current.getBoundingClientRect();
    const p = placeSelect(r, window.innerHeight, options.length);
    setPos({
      left: r.left,
      width: r.width,
      up: p.up,
      maxHeight: p.maxHeight,
      ...(p.up ? { bottom: window.innerHeight - r.top + 4 } : { top: r.bottom + 4 }),
    });
    const i = options.findIndex((o) => o.value === value);
    setActive(i >= 0 ? i : 0);
  }, [open]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (!open || !list.current) return;
    list.current.focus({ preventScroll: true });
    list.current.querySelector<HTMLElement>(`[data-index="${active}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [open, active, pos]);

  if (locked) {
    return (
      <div className={`${s["select-trigger"]} ${s.locked} ${className ?? ""}`} aria-label={label} aria-disabled="true">
        {chosen?.icon}
        <span className={s["select-value"]} data-select-value>{chosen?.label}</span>
        {chosen?.badge}
      </div>
    );
  }

  const pick = (o: SelectOption<V> | undefined) => {
    if (!o || o.disabled) return;
    setOpen(false);
    trigger.current?.focus({ preventScroll: true });
    if (o.value !== value) onChange(o.value);
  };

  const move = (dir: 1 | -1) => {
    let i = active;
    for (let n = 0; n < options.length; n++) {
      i = Math.min(options.length - 1, Math.max(0, i + dir));
      if (!options[i].disabled) break;
    }
    if (!options[i]?.disabled) setActive(i);
  };

  const onListKey = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      move(e.key === "ArrowDown" ? 1 : -1);
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      pick(options[active]);
    } else if (e.key === "Tab") {
      setOpen(false);
    }
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={`${s["select-trigger"]} ${className ?? ""}`}
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(e) => {
          if (!open && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
            e.preventDefault();
            setOpen(true);
          }
        }}
      >
        {chosen?.icon}
        <span className={s["select-value"]} data-select-value>{chosen?.label}</span>
        {chosen?.badge}
        <ChevronDown size={16} className={s["select-chevron"]} />
      </button>
      {open &&
        createPortal(
          <div
            ref={list}
            id={listId}
            role="listbox"
            aria-label={label}
            tabIndex={-1}
            className={`${s["select-list"]}${pos?.up ? " up" : ""}`}
            style={
              pos
                ? { left: pos.left, width: pos.width, top: pos.top, bottom: pos.bottom, maxHeight: pos.maxHeight }
                : { left: -9999, top: -9999 }
            }
            onKeyDown={onListKey}
          >
            {options.map((o, i) => (
              <div key={o.value} className="select-row">
                {o.group && o.group !== options[i - 1]?.group && <div className={s["select-group"]}>{o.group}</div>}
                <div className={s["select-option-line"]}>
                  <div
                    role="option"
                    data-index={i}
                    aria-selected={o.value === value}
                    aria-disabled={o.disabled || undefined}
                    className={`${s["select-option"]}${i === active ? ` ${s.active}` : ""}${o.value === value ? ` ${s.chosen}` : ""}`}
                    onMouseEnter={() => !o.disabled && setActive(i)}
                    onClick={() => pick(o)}
                  >
                    {o.icon}
                    <span className={s["select-option-label"]}>{o.label}</span>
                    {o.badge}
                  </div>
                  {o.onEdit && (
                    <button
                      type="button"
                      className={`icon-btn ${s["select-edit"]}`}
                      aria-label={o.editLabel}
                      title={o.editLabel}
                      onClick={() => {
                        setOpen(false);
                        o.onEdit?.();
                      }}
                    >
                      <Pencil size={14} />
                    </button>
                  )}
                </div>
              </div>
            ))}
          </div>,
          document.body,
        )}
    </>
  );
}
