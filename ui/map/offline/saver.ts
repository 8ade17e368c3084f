// Saving an area: the street map's styles of both themes with their sprites and glyphs, its
// vector tiles, and the satellite imagery, fetched from the configured tile services and
// handed to the backend in batches. Careful with the services: a few requests at a time,
// a pause as long as a 429 or 503 answer asks (Retry-After), and a stop when they keep
// refusing. A save that stops for any reason stays unfinished and resumes where it was.

import type { Commands, SavedArea } from "../../lib/contract";
import type { MapOrigins } from "../styles";
import { roundArea, tilesOf, type Area } from "./plan";

/** Requests at once to one tile service. */
export const PARALLEL = 4;
/** Tries of one file before the save stops. */
export const TRIES = 5;
/** The longest pause a Retry-After may ask for before the save stops instead. */
export const MAX_RETRY_AFTER_MS = 10 * 60_000;
/**
 * Files per batch handed to the backend, and their size at most: the batch travels as
 * base64 in one command, which the bridge takes up to 1 MiB.
 */
export const BATCH_FILES = 24;
export const BATCH_BYTES = 512_000;
/** Keys asked about per call when resuming. */
const KEYS_PER_ASK = 400;

export const STYLE_NAMES = ["positron", "dark"] as const;
/** Glyph ranges saved: Latin, Latin extended, Cyrillic, punctuation. */
export const GLYPH_RANGES = ["0-255", "256-511", "1024-1279", "8192-8447"];
const IMAGERY = (layer: "base" | "places") =>
  layer === "base" ? "ArcGIS/rest/services/World_Imagery/MapServer/tile" : "ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile";

type Invoke = <C extends keyof Commands>(cmd: C, args: Commands[C]["args"]) => Promise<Commands[C]["result"]>;

export interface SaverDeps {
  fetch: typeof fetch;
  invoke: Invoke;
  now(): number;
  sleep(ms: number, signal: AbortSignal): Promise<void>;
}

export interface SavePlan {
  name: string;
  area: Area;
  streetMaxZoom: number;
  imageryMaxZoom: number;
}

export interface Progress {
  done: number;
  total: number;
  bytes: number;
  /** Seconds left, once there is a rate to tell it by. */
  secondsLeft: number | null;
  /** Waiting because the service asked for a pause. */
  waiting: boolean;
}

export class SaveStopped extends Error {}

/** Milliseconds a Retry-After header asks for (seconds or an HTTP date); null for none. */
export function retryAfterMs(header: string | null, now: number): number | null {
  if (!header) return null;
  const t = header.trim();
  if (/^\d+$/.test(t)) return Number(t) * 1000;
  const at = Date.parse(t);
  return Number.isNaN(at) ? null : Math.max(0, at - now);
}

/** A path as the archive keeps it: decoded, so "%20" and " " name the same file. */
const pathKey = (url: URL) => "r/" + decodeURIComponent(url.pathname);

/** The font stacks a style's layers name. */
export function fontStacks(style: { layers?: { layout?: Record<string, unknown> }[] }): string[] {
  const out = new Set<string>();
  const walk = (v: unknown) => {
    if (!Array.isArray(v)) return;
    if (v.length && v.every((x) => typeof x === "string") && !["literal", "get", "step", "match", "case", "coalesce"].includes(v[0] as string)) {
      out.add((v as string[]).join(","));
      return;
    }
    for (const x of v) walk(x);
  };
  for (const l of style.layers ?? []) walk(l.layout?.["text-font"]);
  return [...out];
}

interface FileJob {
  key: string;
  url: string;
  /** An empty answer is a real tile (open sea): keep it, so the map does not ask again. */
  keepEmpty: boolean;
}

export class AreaSave {
  private readonly ctl = new AbortController();
  private notBefore = 0;
  private startedAt = 0;
  private doneAtStart = 0;
  /** The archive being written, once the backend has begun it. */
  id: string | null = null;
  progress: Progress = { done: 0, total: 0, bytes: 0, secondsLeft: null, waiting: false };

  constructor(
    private readonly deps: SaverDeps,
    private readonly origins: MapOrigins,
    private readonly onProgress: (p: Progress) => void,
  ) {}

  /** Stops the fetching; what is stored stays (the backend keeps the save unfinished). */
  stop() {
    this.ctl.abort();
  }

  get stopped() {
    return this.ctl.signal.aborted;
  }

  /** Starts a new save and runs it to the end; answers the saved area. */
  async start(plan: SavePlan): Promise<SavedArea> {
    const area = roundArea(plan.area);
    const files = await this.files({ ...plan, area });
    const id = await this.deps.invoke("offline_begin", {
      name: plan.name,
      bounds: [area.west, area.south, area.east, area.north].map(String),
      minZoom: 0,
      maxZoom: plan.streetMaxZoom,
      imageryMaxZoom: plan.imageryMaxZoom,
      planned: files.length,
    });
    return this.run(id, files);
  }

  /** Resumes an unfinished save from what its archive holds. */
  async resume(saved: SavedArea): Promise<SavedArea> {
    const [west, south, east, north] = saved.bounds;
    const files = await this.files({
      name: saved.name,
      area: { west, south, east, north },
      streetMaxZoom: saved.max_zoom,
      imageryMaxZoom: saved.imagery_max_zoom,
    });
    return this.run(saved.id, files);
  }

  // ---- what to fetch ------------------------------------------------------------------------

  private async files(plan: SavePlan): Promise<FileJob[]> {
    const street = this.origins.street;
    const own = (u: string) => {
      try {
        const url = new URL(u, street + "/");
        return url.origin === street ? url : null;
      } catch {
        return null;
      }
    };
    const out: FileJob[] = [];
    const seen = new Set<string>();
    const add = (url: URL, keepEmpty = false) => {
      const key = pathKey(url);
      if (seen.has(key)) return;
      seen.add(key);
      out.push({ key, url: url.href, keepEmpty });
    };
    let template: string | null = null;
    for (const name of STYLE_NAMES) {
      const styleUrl = new URL(`${street}/styles/${name}`);
      const style = (await this.json(styleUrl.href)) as {
        sources?: Record<string, { type?: string; url?: string; tiles?: string[] }>;
        sprite?: string | { id: string; url: string }[];
        glyphs?: string;
        layers?: { layout?: Record<string, unknown> }[];
      };
      add(styleUrl);
      for (const src of Object.values(style.sources ?? {})) {
        if (src.type !== "vector" || template) continue;
        if (src.tiles?.[0]) template = src.tiles[0];
        else if (src.url && own(src.url)) {
          const tj = (await this.json(own(src.url)!.href)) as { tiles?: string[] };
          template = tj.tiles?.[0] ?? null;
        }
      }
      const sprites = typeof style.sprite === "string" ? [style.sprite] : (style.sprite ?? []).map((s) => s.url);
      for (const s of sprites) for (const suffix of [".json", ".png", "@2x.json", "@2x.png"]) {
        const u = own(s + suffix);
        if (u) add(u);
      }
      if (style.glyphs)
        for (const stack of fontStacks(style))
          for (const range of GLYPH_RANGES) {
            const u = own(style.glyphs.replace("{fontstack}", encodeURIComponent(stack)).replace("{range}", range));
            if (u) add(u);
          }
    }
    if (template && own(template.replace(/[{}]/g, "_")))
      for (const [z, x, y] of tilesOf(plan.area, plan.streetMaxZoom))
        out.push({ key: `t/${z}/${x}/${y}`, url: template.replace("{z}", String(z)).replace("{x}", String(x)).replace("{y}", String(y)), keepEmpty: true });
    for (const layer of ["base", "places"] as const)
      for (const [z, x, y] of tilesOf(plan.area, plan.imageryMaxZoom))
        out.push({ key: `i/${layer}/${z}/${x}/${y}`, url: `${this.origins.satellite}/${IMAGERY(layer)}/${z}/${y}/${x}`, keepEmpty: false });
    return out;
  }

  // ---- running ------------------------------------------------------------------------------

  private async run(id: string, files: FileJob[]): Promise<SavedArea> {
    this.id = id;
    const signal = this.ctl.signal;
    this.progress = { done: 0, total: files.length, bytes: 0, secondsLeft: null, waiting: false };
    this.onProgress(this.progress);
    // What the archive holds already counts as done.
    const pending: FileJob[] = [];
    for (let i = 0; i < files.length; i += KEYS_PER_ASK) {
      const part = files.slice(i, i + KEYS_PER_ASK);
      const missing = new Set(await this.deps.invoke("offline_missing", { id, keys: part.map((f) => f.key) }));
      for (const f of part) if (missing.has(f.key)) pending.push(f);
      if (signal.aborted) throw new SaveStopped();
    }
    this.progress = { ...this.progress, done: files.length - pending.length };
    this.startedAt = this.deps.now();
    this.doneAtStart = this.progress.done;
    this.onProgress(this.progress);

    let batch: Record<string, string> = {};
    let batchFiles = 0;
    let batchBytes = 0;
    let flushing: Promise<void> = Promise.resolve();
    const flush = async () => {
      if (!batchFiles) return;
      const items = batch;
      const n = batchFiles;
      batch = {};
      batchFiles = 0;
      batchBytes = 0;
      // One batch on its way at a time: the backend writes them in order.
      const prev = flushing;
      flushing = prev.then(async () => {
        await this.deps.invoke("offline_put", { id, items });
        this.advance(n, 0);
      });
      await flushing;
    };

    let next = 0;
    let failure: unknown = null;
    const worker = async () => {
      while (!failure && !signal.aborted && next < pending.length) {
        const f = pending[next++];
        try {
          const body = await this.fetchFile(f);
          if (body === null) {
            this.advance(1, 0);
            continue;
          }
          // A file that would push the batch over its size goes in the next one.
          if (batchFiles && batchBytes + body.byteLength > BATCH_BYTES) await flush();
          batch[f.key] = toBase64(body);
          batchFiles++;
          batchBytes += body.byteLength;
          this.progress = { ...this.progress, bytes: this.progress.bytes + body.byteLength };
          if (batchFiles >= BATCH_FILES || batchBytes >= BATCH_BYTES) await flush();
        } catch (e) {
          failure ??= e;
        }
      }
    };
    await Promise.all(Array.from({ length: PARALLEL }, worker));
    if (!failure) await flush().catch((e) => (failure ??= e));
    else await flushing.catch(() => undefined);
    if (signal.aborted) throw new SaveStopped();
    if (failure) throw failure;
    return this.deps.invoke("offline_finish", { id });
  }

  private advance(files: number, bytes: number) {
    const p = this.progress;
    const done = Math.min(p.total, p.done + files);
    const elapsed = (this.deps.now() - this.startedAt) / 1000;
    const rate = elapsed > 1 ? (done - this.doneAtStart) / elapsed : 0;
    this.progress = { ...p, done, bytes: p.bytes + bytes, secondsLeft: rate > 0 ? Math.round((p.total - done) / rate) : null };
    this.onProgress(this.progress);
  }

  private async json(url: string): Promise<unknown> {
    const body = await this.fetchFile({ key: "", url, keepEmpty: false });
    if (!body) throw new Error(`no answer from ${new URL(url).origin}`);
    return JSON.parse(new TextDecoder().decode(body));
  }

  /** One file, with the service's pauses honoured; null when the service has none. */
  private async fetchFile(f: FileJob): Promise<Uint8Array | null> {
    const signal = this.ctl.signal;
    for (let attempt = 0; attempt < TRIES; attempt++) {
      const wait = this.notBefore - this.deps.now();
      if (wait > 0) {
        this.setWaiting(true);
        await this.deps.sleep(wait, signal);
        this.setWaiting(false);
      }
      if (signal.aborted) throw new SaveStopped();
      let res: Response;
      try {
        res = await this.deps.fetch(f.url, { signal, credentials: "omit", referrerPolicy: "no-referrer", cache: "no-cache" });
      } catch {
        if (signal.aborted) throw new SaveStopped();
        await this.deps.sleep(backoff(attempt), signal);
        continue;
      }
      if (res.status === 429 || res.status === 503) {
        const asked = retryAfterMs(res.headers.get("Retry-After"), Date.now());
        if (asked !== null && asked > MAX_RETRY_AFTER_MS) throw new Error("the tile service asks to wait too long");
        // Everyone waits: the pause is the service's, not this request's.
        this.notBefore = Math.max(this.notBefore, this.deps.now() + (asked ?? backoff(attempt)));
        continue;
      }
      if (res.status === 204 || res.status === 404) return f.keepEmpty ? new Uint8Array(0) : null;
      if (res.ok) return new Uint8Array(await res.arrayBuffer());
      if (res.status >= 500) {
        await this.deps.sleep(backoff(attempt), signal);
        continue;
      }
      throw new Error(`the tile service answered ${res.status}`);
    }
    throw new Error("the tile service keeps refusing");
  }

  private setWaiting(waiting: boolean) {
    if (this.progress.waiting === waiting) return;
    this.progress = { ...this.progress, waiting };
    this.onProgress(this.progress);
  }
}

const backoff = (attempt: number) => Math.min(30_000, 1000 * 2 ** attempt);

/** Base64 of bytes, in slices small enough for the argument list of fromCharCode. */
export function toBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

export function sleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const t = setTimeout(done, ms);
    function done() {
      clearTimeout(t);
      signal.removeEventListener("abort", done);
      resolve();
    }
    signal.addEventListener("abort", done);
  });
}
