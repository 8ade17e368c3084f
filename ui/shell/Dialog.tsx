import { useEffect, useId, useRef, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { isTopLayer, lockScroll, popupOpen, pushLayer } from "./overlay";
import s from "./Dialog.module.css";

const FOCUSABLE =
  'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [role="listbox"], button:not([disabled]), [tabindex]:not([tabindex="-1"])';

function firstVisible(root: HTMLElement | null): HTMLElement | null {
  if (!root) return null;
  for (const el of root.querySelectorAll<HTMLElement>(FOCUSABLE)) {
    if (isVisible(el, root)) return el;
  }
  return null;
}

function isVisible(el: HTMLElement, root: HTMLElement): boolean {
  const check = (el as HTMLElement & { checkVisibility?: (o?: object) => boolean }).checkVisibility;
  if (typeof check === "function") return check.call(el, { visibilityProperty: true });
  for (let n: HTMLElement | null = el; n && n !== root; n = n.parentElement) {
    const cs = getComputedStyle(n);
    if (n.hidden || cs.display === "none" || cs.visibility === "hidden") return false;
  }
  return true;
}

/** Focus in at opening, back at closing, Escape and backdrop close, page scroll locked. */
function useLayer(onClose: () => void, bodyRef: React.RefObject<HTMLElement>, panelRef: React.RefObject<HTMLElement>) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const id = Symbol("layer");
    const popLayer = pushLayer(id);
    const unlock = lockScroll();
    const before = document.activeElement as HTMLElement | null;
    const target = firstVisible(bodyRef.current) ?? panelRef.current;
    target?.focus({ preventScroll: true });
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      if (!isTopLayer(id) || document.fullscreenElement || popupOpen()) return;
      e.preventDefault();
      closeRef.current();
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      popLayer();
      unlock();
      if (before && before.isConnected) before.focus({ preventScroll: true });
    };
  }, [bodyRef, panelRef]);
}

export interface DialogProps {
  title: ReactNode;
  subtitle?: ReactNode;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  size?: "normal" | "wide" | "roomy";
  className?: string;
}

export function Dialog({ title, subtitle, onClose, children, footer, size = "normal", className }: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useLayer(onClose, body, panel);
  return createPortal(
    <div
      className="backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        className={`dialog-panel ${size === "normal" ? "" : s[size]} ${className ?? ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <PanelParts titleId={titleId} title={title} subtitle={subtitle} onClose={onClose} body={body} footer={footer}>
          {children}
        </PanelParts>
      </div>
    </div>,
    document.body,
  );
}

// Head (title, sub-line, close button), scrolling body and footer shared by dialogs and drawers.
function PanelParts({
  titleId,
  title,
  subtitle,
  onClose,
  body,
  footer,
  children,
}: Pick<DialogProps, "title" | "subtitle" | "onClose" | "footer" | "children"> & {
  titleId?: string;
  body: RefObject<HTMLDivElement>;
}) {
  return (
    <>
      <div className={s["dialog-head"]}>
        <div className={s["dialog-titles"]}>
          <h2 id={titleId} className={s["dialog-title"]}>
            {title}
          </h2>
          {subtitle && <div className={s["dialog-sub"]}>{subtitle}</div>}
        </div>
        <button type="button" className="icon-btn" aria-label="Close" onClick={onClose}>
          <X size={18} />
        </button>
      </div>
      <div ref={body} className="dialog-body">
        {children}
      </div>
      {footer && <div className="dialog-foot">{footer}</div>}
    </>
  );
}

export function Drawer({ title, subtitle, onClose, children, footer, className, label }: Omit<DialogProps, "size"> & { label?: string }) {
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  useLayer(onClose, body, panel);
  return createPortal(
    <div
      className={`backdrop ${s["drawer-backdrop"]}`}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <aside ref={panel} className={`drawer-panel ${className ?? ""}`} role="dialog" aria-modal="true" aria-label={label ?? (typeof title === "string" ? title : undefined)} tabIndex={-1}>
        <PanelParts title={title} subtitle={subtitle} onClose={onClose} body={body} footer={footer}>
          {children}
        </PanelParts>
      </aside>
    </div>,
    document.body,
  );
}
