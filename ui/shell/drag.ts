import { invoke } from "../lib/bridge";

const INTERACTIVE = "button, a, input, select, textarea, label, [role='button'], [role='option'], [role='listbox'], [role='menu'], [data-no-drag]";

/** Mouse down on a drag region (not on a control inside it) moves the desktop window. */
export function onDragRegionMouseDown(e: React.MouseEvent) {
  if (e.button !== 0) return;
  const target = e.target as HTMLElement;
  if (target.closest(INTERACTIVE)) return;
  e.preventDefault();
  void invoke("window_start_drag").catch(() => undefined);
}
