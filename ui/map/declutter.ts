// Which marker names to leave out so that no name covers another name or another drone's dot.
// The selected drone's name always shows; the others in the order given, each only where it
// fits. Pure geometry on screen positions.

import { DOT, LABEL_GAP, LABEL_HEIGHT } from "./markers";

export interface PlacedMarker {
  id: string;
  /** The dot's centre on the screen. */
  x: number;
  y: number;
  labelWidth: number;
  selected: boolean;
}

type Box = [left: number, top: number, right: number, bottom: number];

const overlaps = (a: Box, b: Box) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

const dotBox = (m: PlacedMarker): Box => [m.x - DOT / 2, m.y - DOT / 2, m.x + DOT / 2, m.y + DOT / 2];

const labelBox = (m: PlacedMarker): Box => {
  const top = m.y + DOT / 2 + LABEL_GAP;
  return [m.x - m.labelWidth / 2, top, m.x + m.labelWidth / 2, top + LABEL_HEIGHT];
};

/** The ids whose names are hidden. */
export function hiddenLabels(markers: readonly PlacedMarker[]): Set<string> {
  const order = [...markers.filter((m) => m.selected), ...markers.filter((m) => !m.selected)];
  const dots = markers.map((m) => ({ id: m.id, box: dotBox(m) }));
  const placed: Box[] = [];
  const hidden = new Set<string>();
  for (const m of order) {
    const box = labelBox(m);
    const blocked = !m.selected && (placed.some((p) => overlaps(p, box)) || dots.some((d) => d.id !== m.id && overlaps(d.box, box)));
    if (blocked) hidden.add(m.id);
    else placed.push(box);
  }
  return hidden;
}
