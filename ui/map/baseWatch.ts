// Whether the base map's tile service answers. The map reports how its style and tiles
// load; when the style cannot be fetched, or no tile arrives, the base map counts as
// offline and the view shows its built-in style instead. While offline the service is
// asked again now and then, and when it answers the base map is tried once more.

export type BaseMode = "loading" | "online" | "offline";

export interface WatchDeps {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Resolves true when the URL answered with a success status. */
  reachable(url: string, timeoutMs: number): Promise<boolean>;
}

export interface WatchEvents {
  /** The base map cannot be shown: switch to the built-in style. */
  offline(): void;
  /** The service answers again: load the base map once more. */
  retry(): void;
  /** Every change of mode, for the view's note and credits. */
  mode(mode: BaseMode): void;
}

/** Time for the style to arrive. */
export const STYLE_TIMEOUT_MS = 10_000;
/** Time, once the style is in, for the first tile to arrive. */
export const TILE_TIMEOUT_MS = 15_000;
/** Failed tiles, with none loaded, that mean the service is out of reach. */
export const TILE_FAILURES = 2;
/** How often an offline base map asks its service again, and how long one try may take. */
export const PROBE_EVERY_MS = 30_000;
export const PROBE_TIMEOUT_MS = 8_000;

export class BaseWatch {
  private state: BaseMode = "loading";
  private timer: unknown = null;
  private failures = 0;
  private styleIn = false;
  private probeUrl = "";
  private generation = 0;

  constructor(
    private readonly deps: WatchDeps,
    private readonly on: WatchEvents,
  ) {}

  get mode(): BaseMode {
    return this.state;
  }

  /** A base map is being loaded; `probeUrl` is what to ask while it is offline. */
  start(probeUrl: string) {
    this.generation++;
    this.probeUrl = probeUrl;
    this.failures = 0;
    this.styleIn = false;
    this.set("loading");
    this.arm(STYLE_TIMEOUT_MS, () => this.fail());
  }

  styleLoaded() {
    if (this.state !== "loading" || this.styleIn) return;
    this.styleIn = true;
    this.arm(TILE_TIMEOUT_MS, () => this.fail());
  }

  styleFailed() {
    if (this.state === "loading" && !this.styleIn) this.fail();
  }

  tileLoaded() {
    if (this.state !== "loading" || !this.styleIn) return;
    this.disarm();
    this.set("online");
  }

  tileFailed() {
    if (this.state !== "loading") return;
    if (++this.failures >= TILE_FAILURES) this.fail();
  }

  stop() {
    this.generation++;
    this.disarm();
  }

  private fail() {
    this.disarm();
    this.set("offline");
    this.on.offline();
    this.scheduleProbe();
  }

  private scheduleProbe() {
    const gen = this.generation;
    this.arm(PROBE_EVERY_MS, async () => {
      const ok = await this.deps.reachable(this.probeUrl, PROBE_TIMEOUT_MS).catch(() => false);
      if (gen !== this.generation || this.state !== "offline") return;
      if (ok) this.on.retry();
      else this.scheduleProbe();
    });
  }

  /** Asks at once (the system says the network is back), then keeps the usual rhythm. */
  probeNow() {
    if (this.state !== "offline") return;
    this.disarm();
    const gen = this.generation;
    void this.deps
      .reachable(this.probeUrl, PROBE_TIMEOUT_MS)
      .catch(() => false)
      .then((ok) => {
        if (gen !== this.generation || this.state !== "offline") return;
        if (ok) this.on.retry();
        else this.scheduleProbe();
      });
  }

  private set(mode: BaseMode) {
    if (this.state === mode) return;
    this.state = mode;
    this.on.mode(mode);
  }

  private arm(ms: number, fn: () => void) {
    this.disarm();
    this.timer = this.deps.setTimeout(() => {
      this.timer = null;
      fn();
    }, ms);
  }

  private disarm() {
    if (this.timer !== null) this.deps.clearTimeout(this.timer);
    this.timer = null;
  }
}

/** Asks a URL with a time limit; any answer with a success status counts. */
export async function reachable(url: string, timeoutMs: number, fetchFn: typeof fetch = fetch): Promise<boolean> {
  const ctl = new AbortController();
  const t = setTimeout(() => ctl.abort(), timeoutMs);
  try {
    const r = await fetchFn(url, { cache: "no-store", signal: ctl.signal, credentials: "omit", referrerPolicy: "no-referrer" });
    return r.ok;
  } catch {
    return false;
  } finally {
    clearTimeout(t);
  }
}
