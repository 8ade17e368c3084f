import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Check, MoreVertical } from "lucide-react";
import { claimPopup, watchPopupClose } from "./overlay";
import { placeMenu } from "./placement";
import s from "./Menu.module.css";

export type MenuEntry =
  | {
      kind?: "item";
      icon?: ReactNode;
      label: ReactNode;
      meta?: ReactNode;
      selected?: boolean;
      danger?: boolean;
      disabled?: boolean;
      tooltip?: string;
      onSelect: () => void;
    }
  | { kind: "separator" }
  | { kind: "label"; label: ReactNode };

export interface RowMenuProps {
  /** The entries, or a function that makes them when the menu opens (menus of long lists). */
  items: MenuEntry[] | (() => MenuEntry[]);
  /** Accessible name of the kebab button, or the label of a labelled trigger. */
  label: string;
  trigger?: ReactNode;
  triggerClassName?: string;
  menuClassName?: string;
}

/** A row menu: one open in the page at a time, placed below, above or pinned. */
export function RowMenu({ items, label, trigger, triggerClassName, menuClassName }: RowMenuProps) {
  const [open, setOpen] = useState(false);
  const btn = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ top: number; left: number } | null>(null);
  const close = useCallback(() => setOpen(false), []);

  useEffect(() => {
    if (!open) return;
    const release = claimPopup(close);
    const unwatch = watchPopupClose(() => [btn.current, menu.current], close, () => btn.current);
    return () => {
      release();
      unwatch();
    };
  }, [open, close]);

  useLayoutEffect(() => {
    if (!open || !btn.current || !menu.current) {
      setPos(null);
      return;
    }
    const r = btn.current.getBoundingClientRect();
    const m = menu.current.getBoundingClientRect();
    setPos(placeMenu(r, { width: m.width, height: m.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [open]);

  useEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])')?.focus();
  }, [open, pos]);

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const list = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])') ?? [])];
    const i = list.indexOf(document.activeElement as HTMLElement);
    const next = e.key === "ArrowDown" ? Math.min(list.length - 1, i + 1) : Math.max(0, i - 1);
    list[next]?.focus();
  };

  return (
    <>
      <button
        ref={btn}
        type="button"
        className={triggerClassName ?? (trigger ? "btn" : "icon-btn")}
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {trigger ?? <MoreVertical size={18} />}
      </button>
      {open &&
        createPortal(
          <div
            ref={menu}
            className={`${s.menu} ${menuClassName ?? ""}`}
            role="menu"
            aria-label={label}
            style={pos ? { top: pos.top, left: pos.left } : { top: -9999, left: -9999 }}
            onKeyDown={onKey}
          >
            {(typeof items === "function" ? items() : items).map((it, i) => {
              if (it.kind === "separator") return <div key={i} className={s["menu-sep"]} role="separator" />;
              if (it.kind === "label") return <div key={i} className={s["menu-label"]}>{it.label}</div>;
              return (
                <button
                  key={i}
                  type="button"
                  role="menuitem"
                  className={`${s["menu-item"]}${it.danger ? " danger" : ""}`}
                  aria-disabled={it.disabled || undefined}
                  title={it.tooltip}
                  tabIndex={-1}
                  onClick={() => {
                    if (it.disabled) return;
                    setOpen(false);
                    it.onSelect();
                  }}
                >
                  <span className={s["menu-icon"]}>{it.icon}</span>
                  <span className={s["menu-text"]}>{it.label}</span>
                  {it.meta && <span className={s["menu-meta"]}>{it.meta}</span>}
                  {it.selected && <Check size={15} className={s["menu-tick"]} />}
                </button>
              );
            })}
          </div>,
          document.body,
        )}
    </>
  );
}
