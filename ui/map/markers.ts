// The look of a drone on the map: a round dot with the drone icon and its name under it.
// As a page element (a button) for a small fleet, and as an image for the map's own symbol
// layer when the fleet is large: the same look and the same click either way.

export interface MarkerLook {
  id: string;
  name: string;
  online: boolean;
  selected: boolean;
}

/** The drone icon of the whole page (lucide "plane"), 24 × 24 units. */
export const DRONE_ICON_PATH =
  "M17.8 19.2 16 11l3.5-3.5C21 6 21.5 4 21 3c-1-.5-3 0-4.5 1.5L13 8 4.8 6.2c-.5-.1-.9.1-1.1.5l-.3.5c-.2.5-.1 1 .3 1.3L9 12l-2 3H4l-1 1 3 2 2 3 1-1v-3l3-2 3.5 5.3c.3.4.8.5 1.3.3l.5-.2c.4-.3.6-.7.5-1.2z";

export const DOT = 34;
export const DOT_SELECTED = 30;
export const RING = 2;
export const HALO = 5;
export const ICON = 16;
export const LABEL_GAP = 4;
export const LABEL_HEIGHT = 18;
export const LABEL_MAX = 160;

const SVG = "http://www.w3.org/2000/svg";

/** A marker button; its look is set by `styleMarker`. */
export function markerElement(onClick: (id: string) => void): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "map-marker";
  const dot = document.createElement("span");
  dot.className = "map-marker-dot";
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("width", String(ICON));
  svg.setAttribute("height", String(ICON));
  svg.setAttribute("fill", "none");
  svg.setAttribute("stroke", "currentColor");
  svg.setAttribute("stroke-width", "2");
  svg.setAttribute("stroke-linecap", "round");
  svg.setAttribute("stroke-linejoin", "round");
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(SVG, "path");
  path.setAttribute("d", DRONE_ICON_PATH);
  svg.appendChild(path);
  dot.appendChild(svg);
  const label = document.createElement("span");
  label.className = "map-marker-label";
  button.append(dot, label);
  button.addEventListener("click", (e) => {
    e.stopPropagation();
    const id = button.dataset.drone;
    if (id) onClick(id);
  });
  return button;
}

/** Sets a marker button's look; the name goes in as text. */
export function styleMarker(button: HTMLButtonElement, look: MarkerLook) {
  button.dataset.drone = look.id;
  button.classList.toggle("online", look.online);
  button.classList.toggle("selected", look.selected);
  button.setAttribute("aria-label", look.name);
  button.setAttribute("aria-pressed", String(look.selected));
  button.title = look.name;
  const label = button.lastElementChild as HTMLElement;
  if (label.textContent !== look.name) label.textContent = look.name;
}

/** The colours of the look, read from the page's theme. */
export interface MarkerColours {
  surface: string;
  text: string;
  muted: string;
  green: string;
  off: string;
  brand: string;
  border: string;
  font: string;
}

export function themeColours(el: Element): MarkerColours {
  const css = getComputedStyle(el);
  const v = (name: string, fallback: string) => css.getPropertyValue(name).trim() || fallback;
  return {
    surface: v("--surface", "#ffffff"),
    text: v("--text", "#0a0c11"),
    muted: v("--text-3", "#8b93a2"),
    green: v("--green", "#16a34a"),
    off: v("--off", "#cbd2dc"),
    brand: v("--brand", "#1a56db"),
    border: v("--border-strong", "#d6dbe3"),
    font: v("--font-text", "Inter, system-ui, sans-serif"),
  };
}

/** The name of a marker image: everything that changes how it looks. */
export const lookKey = (look: Omit<MarkerLook, "id">, theme: string) =>
  `vuzi-drone|${theme}|${look.online ? 1 : 0}|${look.selected ? 1 : 0}|${look.name}`;

export const lookOfKey = (key: string): Omit<MarkerLook, "id"> | null => {
  const m = /^vuzi-drone\|[^|]*\|([01])\|([01])\|(.*)$/s.exec(key);
  return m ? { online: m[1] === "1", selected: m[2] === "1", name: m[3] } : null;
};

export interface MarkerImage {
  width: number;
  height: number;
  data: Uint8ClampedArray;
  pixelRatio: number;
  /** Where the dot's centre lies from the image's top, in page pixels. */
  centreY: number;
  /** Width of the name label, in page pixels. */
  labelWidth: number;
}

/**
 * The look drawn on a canvas, at twice the page's pixel size. The image is as wide as the
 * label and the dot's centre sits `centreY` below its top edge.
 */
export function markerImage(look: Omit<MarkerLook, "id">, c: MarkerColours, doc: Document = document): MarkerImage | null {
  const ratio = 2;
  const canvas = doc.createElement("canvas");
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  const font = `600 11.5px ${c.font}`;
  ctx.font = font;
  let name = look.name;
  const padX = 7;
  const measure = (s: string) => ctx.measureText(s).width;
  if (measure(name) > LABEL_MAX - 2 * padX) {
    while (name.length > 1 && measure(name + "…") > LABEL_MAX - 2 * padX) name = name.slice(0, -1);
    name += "…";
  }
  const labelW = Math.ceil(measure(name)) + 2 * padX;
  const labelH = LABEL_HEIGHT;
  const outer = DOT / 2 + HALO;
  const width = Math.max(2 * outer, labelW + 4);
  const height = outer + DOT / 2 + LABEL_GAP + labelH + 4;
  canvas.width = Math.ceil(width * ratio);
  canvas.height = Math.ceil(height * ratio);
  ctx.scale(ratio, ratio);
  const cx = width / 2;
  const cy = outer;
  const r = (look.selected ? DOT_SELECTED : DOT) / 2;
  if (look.selected) {
    ctx.beginPath();
    ctx.arc(cx, cy, r + HALO, 0, Math.PI * 2);
    ctx.globalAlpha = 0.3;
    ctx.fillStyle = c.brand;
    ctx.fill();
    ctx.globalAlpha = 1;
  }
  ctx.beginPath();
  ctx.arc(cx, cy, r - RING / 2, 0, Math.PI * 2);
  ctx.fillStyle = c.surface;
  ctx.fill();
  ctx.lineWidth = RING;
  ctx.strokeStyle = look.online ? c.green : c.off;
  ctx.stroke();
  // The icon: the 24-unit path scaled to ICON pixels around the centre.
  ctx.save();
  ctx.translate(cx - ICON / 2, cy - ICON / 2);
  ctx.scale(ICON / 24, ICON / 24);
  ctx.lineWidth = 2;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.strokeStyle = look.online ? c.text : c.muted;
  ctx.stroke(new Path2D(DRONE_ICON_PATH));
  ctx.restore();
  // The name on a small pill under the dot.
  const top = cy + DOT / 2 + LABEL_GAP;
  const left = cx - labelW / 2;
  ctx.beginPath();
  ctx.roundRect(left, top, labelW, labelH, labelH / 2);
  ctx.fillStyle = c.surface;
  ctx.fill();
  ctx.lineWidth = 1;
  ctx.strokeStyle = c.border;
  ctx.stroke();
  ctx.font = font;
  ctx.fillStyle = c.text;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(name, cx, top + labelH / 2 + 0.5);
  const img = ctx.getImageData(0, 0, canvas.width, canvas.height);
  return { width: canvas.width, height: canvas.height, data: img.data, pixelRatio: ratio, centreY: cy, labelWidth: labelW };
}
