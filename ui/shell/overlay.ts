// Page-wide bookkeeping shared by dialogs, drawers, menus and selects.

let locks = 0;
let savedOverflow = "";

/** The page behind open dialogs and drawers does not scroll; the last one to close restores it. */
export function lockScroll(): () => void {
  if (locks === 0) {
    savedOverflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
  }
  locks++;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    locks--;
    if (locks === 0) document.body.style.overflow = savedOverflow;
  };
}

export const scrollLockCount = () => locks;

// One floating list (row menu or select list) open in the whole page at a time.
let closeOpenPopup: (() => void) | null = null;

export function claimPopup(close: () => void): () => void {
  if (closeOpenPopup && closeOpenPopup !== close) closeOpenPopup();
  closeOpenPopup = close;
  return () => {
    if (closeOpenPopup === close) closeOpenPopup = null;
  };
}

/** A dialog leaves Escape to an open list and to full screen. */
export const popupOpen = () => closeOpenPopup !== null;

// Stacked dialogs: Escape closes only the top one.
const stack: symbol[] = [];
export function pushLayer(id: symbol): () => void {
  stack.push(id);
  return () => {
    const i = stack.lastIndexOf(id);
    if (i >= 0) stack.splice(i, 1);
  };
}
export const isTopLayer = (id: symbol) => stack[stack.length - 1] === id;

/** Where a scrolled thing stands: the page's offsets, or an element's. */
function scrollPos(t: EventTarget | null): string | null {
  if (t === document || t === window || t === document.documentElement) return `${window.scrollX},${window.scrollY}`;
  return t instanceof Element ? `${t.scrollLeft},${t.scrollTop}` : null;
}

/**
 * Closes a popup on a press outside, Escape, scrolling outside it, or a window resize. With an
 * anchor (the popup's trigger), only a scroll that moves the anchor closes it: the browser
 * keeping the view steady while live content above changes is not the user scrolling away.
 */
export function watchPopupClose(inside: () => (HTMLElement | null)[], close: () => void, anchor?: () => HTMLElement | null): () => void {
  const isInside = (t: EventTarget | null) => t instanceof Node && inside().some((el) => el?.contains(t));
  // Where the page and the popup's containers stood at opening. A scroll event that arrives
  // after opening but leaves them there belongs to a scroll from before (the browser brings
  // a control into view, then reports it a frame later): it must not close the popup.
  const atOpening = new Map<EventTarget, string | null>([[document, scrollPos(document)]]);
  for (const el of inside()) for (let n = el?.parentElement; n; n = n.parentElement) atOpening.set(n, scrollPos(n));
  // An anchor without a box (not laid out) cannot tell whether the view moved.
  const at = () => {
    const r = anchor?.()?.getBoundingClientRect();
    return r && (r.width || r.height) ? { x: r.left, y: r.top } : null;
  };
  const start = at();
  const onDown = (e: MouseEvent) => {
    if (!isInside(e.target)) close();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      close();
    }
  };
  const onScroll = (e: Event) => {
    if (isInside(e.target)) return;
    const target = e.target === document.documentElement ? document : e.target;
    if (target && atOpening.has(target) && atOpening.get(target) === scrollPos(target)) return;
    const now = at();
    if (start && now && Math.abs(now.x - start.x) <= 1 && Math.abs(now.y - start.y) <= 1) return;
    close();
  };
  const onResize = () => close();
  document.addEventListener("mousedown", onDown, true);
  document.addEventListener("keydown", onKey, true);
  window.addEventListener("scroll", onScroll, true);
  window.addEventListener("resize", onResize);
  return () => {
    document.removeEventListener("mousedown", onDown, true);
    document.removeEventListener("keydown", onKey, true);
    window.removeEventListener("scroll", onScroll, true);
    window.removeEventListener("resize", onResize);
  };
}
