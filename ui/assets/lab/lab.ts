// Layout check page: the overview at four phone-to-tablet widths side by side, with
// two functions an automated check calls (window.labSetLanguage, window.labCheckDialog).
import "./lab.css";

export const WIDTHS = [360, 412, 768, 1024] as const;
const HEIGHT = 900;

export interface DialogReport {
  name: string;
  width: number;
  opened?: boolean;
  error?: string;
  panelWidth?: number;
  inside?: boolean;
  sideScroll?: number;
  bodyScrolls?: boolean;
  footerFits?: boolean;
  faults?: { cls: string; text: string }[];
}

declare global {
  interface Window {
    labSetLanguage: (lang: string) => Promise<void>;
    labCheckDialog: (name: string, source: string) => Promise<DialogReport[]>;
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const frames: HTMLIFrameElement[] = [];

function build() {
  const root = document.getElementById("lab")!;
  const out = document.createElement("pre");
  out.id = "lab-report";
  for (const w of WIDTHS) {
    const fig = document.createElement("figure");
    const cap = document.createElement("figcaption");
    cap.textContent = `${w} px`;
    const f = document.createElement("iframe");
    f.width = String(w);
    f.height = String(HEIGHT);
    f.src = "./index.html#/overview";
    f.title = `${w} px`;
    f.dataset.width = String(w);
    fig.append(cap, f);
    root.append(fig);
    frames.push(f);
  }
  document.body.append(out);
  return out;
}

function loaded(f: HTMLIFrameElement): Promise<void> {
  return new Promise((resolve) => f.addEventListener("load", () => resolve(), { once: true }));
}

/** Writes the language into every frame's storage, reloads them all, settles 900 ms after the loads. */
async function labSetLanguage(lang: string): Promise<void> {
  const waits = frames.map((f) => {
    const done = loaded(f);
    try {
      f.contentWindow?.localStorage.setItem("norvale-link.lang", lang);
    } catch {
      /* storage refused: the frame keeps its language */
    }
    f.contentWindow?.location.reload();
    return done.then(() => sleep(900));
  });
  await Promise.all(waits);
}

function isHidden(el: Element, win: Window): boolean {
  if (el.getClientRects().length === 0) return true;
  const cs = win.getComputedStyle(el);
  if (cs.visibility === "hidden" || cs.display === "none") return true;
  if (el.classList.contains("sr-only")) return true;
  const r = el.getBoundingClientRect();
  return r.width <= 1 && r.height <= 1 && cs.overflow === "hidden";
}

function faultsOf(panel: Element, win: Window): { cls: string; text: string }[] {
  const pr = panel.getBoundingClientRect();
  const seen = new Set<string>();
  const out: { cls: string; text: string }[] = [];
  const add = (el: Element) => {
    const cls = typeof el.className === "string" ? el.className : el.getAttribute("class") ?? "";
    const text = (el.textContent ?? "").trim().slice(0, 34);
    const key = cls + "\u0000" + text;
    if (seen.has(key)) return;
    seen.add(key);
    out.push({ cls, text });
  };
  for (const el of panel.querySelectorAll("*")) {
    if (isHidden(el, win) || el.closest(".sr-only")) continue;
    const h = el as HTMLElement;
    const cs = win.getComputedStyle(h);
    const leaf = h.children.length === 0 && (h.textContent ?? "").trim() !== "";
    const scrolls = cs.overflowX === "auto" || cs.overflowX === "scroll";
    if (leaf && h.scrollWidth > h.clientWidth + 1 && !scrolls && cs.textOverflow !== "ellipsis" && cs.display !== "inline") add(h);
    const r = h.getBoundingClientRect();
    if (r.left < pr.left - 1 || r.right > pr.right + 1 || r.top < pr.top - 1 || r.bottom > pr.bottom + 1) {
      // Content scrolled inside the body is not sticking out.
      const scroller = h.closest(".dialog-body");
      if (!(scroller && (r.top < pr.top || r.bottom > pr.bottom) && r.left >= pr.left - 1 && r.right <= pr.right + 1)) add(h);
    }
  }
  return out.slice(0, 6);
}

function pressEscape(doc: Document) {
  const target = (doc.activeElement as HTMLElement | null) ?? doc.body;
  target.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", code: "Escape", bubbles: true, cancelable: true }));
}

/** Opens a dialog in each frame with the given function and reports how it lays out. */
async function labCheckDialog(name: string, source: string): Promise<DialogReport[]> {
  const rows: DialogReport[] = [];
  for (const f of frames) {
    const width = Number(f.dataset.width);
    const win = f.contentWindow as (Window & typeof globalThis) | null;
    const doc = f.contentDocument;
    if (!win || !doc) {
      rows.push({ name, width, error: "frame not loaded" });
      continue;
    }
    try {
      const fn = (win as unknown as { eval(s: string): unknown }).eval("(" + source + ")") as (d: Document, w: Window) => unknown;
      await fn(doc, win);
    } catch (e) {
      rows.push({ name, width, error: String(e instanceof Error ? e.message : e).slice(0, 80) });
      continue;
    }
    // A dialog's file may still be on its way on first use: wait for the panel, then for it to settle.
    for (let waited = 0; waited < 3000 && !doc.querySelector(".dialog-panel, .drawer-panel"); waited += 50) await sleep(50);
    await sleep(450);
    const panel = doc.querySelector(".dialog-panel, .drawer-panel");
    if (!panel) {
      rows.push({ name, width, opened: false });
      continue;
    }
    const r = panel.getBoundingClientRect();
    const vw = doc.documentElement.clientWidth;
    const vh = doc.documentElement.clientHeight;
    const body = panel.querySelector<HTMLElement>(".dialog-body");
    const foot = panel.querySelector<HTMLElement>(".dialog-foot");
    rows.push({
      name,
      width,
      opened: true,
      panelWidth: Math.round(r.width),
      inside: r.left >= -1 && r.top >= -1 && r.right <= vw + 1 && r.bottom <= vh + 1,
      sideScroll: Math.max(0, doc.documentElement.scrollWidth - doc.documentElement.clientWidth),
      bodyScrolls: body ? body.scrollHeight > body.clientHeight + 1 : false,
      footerFits: foot ? foot.scrollWidth <= foot.clientWidth + 1 : true,
      faults: faultsOf(panel, win),
    });
    pressEscape(doc);
    await sleep(250);
    pressEscape(doc);
  }
  return rows;
}

const report = build();
window.labSetLanguage = labSetLanguage;
window.labCheckDialog = async (name, source) => {
  const rows = await labCheckDialog(name, source);
  report.textContent += JSON.stringify(rows, null, 1) + "\n";
  return rows;
};
