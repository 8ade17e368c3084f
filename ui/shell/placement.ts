// Where floating lists and menus open, as pure functions of the window and the trigger.

export interface Rect {
  top: number;
  bottom: number;
  left: number;
  right: number;
  width: number;
}

export const EDGE = 10;

export interface SelectPlacement {
  up: boolean;
  maxHeight: number;
  naturalHeight: number;
}

/** List height: the smaller of 260 px and 34 px per option plus 8. */
export function selectNaturalHeight(optionCount: number): number {
  return Math.min(260, optionCount * 34 + 8);
}

/**
 * Opens upward when the room below (less the edge) is smaller than both the natural
 * height and the room above, and the room above is larger. Maximum height: the larger
 * of 160 px and the room in the chosen direction.
 */
export function placeSelect(trigger: Rect, viewportHeight: number, optionCount: number): SelectPlacement {
  const naturalHeight = selectNaturalHeight(optionCount);
  const below = viewportHeight - trigger.bottom - EDGE;
  const above = trigger.top - EDGE;
  const up = below < naturalHeight && below < above && above > below;
  const room = up ? above : below;
  return { up, naturalHeight, maxHeight: Math.max(160, room) };
}

export interface MenuPlacement {
  top: number;
  left: number;
}

/**
 * A menu opens under its trigger, right-aligned to it and kept 10 px inside the window;
 * above when it does not fit below; pinned 10 px from the bottom when it fits neither way.
 */
export function placeMenu(
  trigger: Rect,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
  gap = 4,
): MenuPlacement {
  let left = trigger.right - menu.width;
  left = Math.min(left, viewport.width - EDGE - menu.width);
  left = Math.max(EDGE, left);
  const belowTop = trigger.bottom + gap;
  const aboveTop = trigger.top - gap - menu.height;
  let top: number;
  if (belowTop + menu.height <= viewport.height - EDGE) top = belowTop;
  else if (aboveTop >= EDGE) top = aboveTop;
  else top = Math.max(EDGE, viewport.height - EDGE - menu.height);
  return { top, left };
}
