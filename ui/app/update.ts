import { createStore, type Store } from "../lib/store";
import { isNewerVersion } from "../lib/format";
import type { EventSink } from "../lib/bridge";
import type { UpdateInfo } from "../lib/contract";

// The application update prompt: finds an update, downloads it at once, holds it
// for the restart. Every failure is silent and only moves the state.

export type UpdateState =
  | { kind: "none" }
  | { kind: "downloading"; percent: number }
  | { kind: "ready" }
  | { kind: "restarting" };

export type { UpdateInfo };

/** The commands the prompt uses (the desktop window's updater and restart). */
export type UpdateCall = (
  cmd: "updater_check" | "updater_download" | "updater_install" | "restart_app",
  args?: Record<never, never>,
  onEvent?: EventSink,
) => Promise<unknown>;

export const CHECK_EVERY_MS = 90_000;

export class UpdateController {
  readonly state: Store<UpdateState> = createStore<UpdateState>({ kind: "none" });
  private held: UpdateInfo | null = null;
  private busy = false;

  constructor(private readonly call: UpdateCall) {}

  get heldVersion(): string | null {
    return this.held?.version ?? null;
  }

  /** Looks for an update unless one is downloading or held. */
  async check(): Promise<void> {
    const k = this.state.get().kind;
    if (this.busy || k !== "none") return;
    this.busy = true;
    try {
      const found = await this.find();
      if (!found) return;
      this.held = found;
      await this.download(true);
      this.state.set({ kind: "ready" });
    } catch {
      this.held = null;
      this.state.set({ kind: "none" });
    } finally {
      this.busy = false;
    }
  }

  /** "Restart to update": prefer a newer release if one appeared, then install and restart. */
  async restart(): Promise<void> {
    if (this.busy || this.state.get().kind !== "ready" || !this.held) return;
    this.busy = true;
    try {
      try {
        const again = await this.find();
        if (again && isNewerVersion(again.version, this.held.version)) {
          await this.download(false);
          this.held = again;
        }
      } catch {
        this.state.set({ kind: "ready" });
      }
      this.state.set({ kind: "restarting" });
      try {
        await this.call("updater_install");
        await this.call("restart_app");
      } catch {
        this.state.set({ kind: "ready" });
      }
    } finally {
      this.busy = false;
    }
  }

  private async find(): Promise<UpdateInfo | null> {
    const r = (await this.call("updater_check")) as UpdateInfo | null;
    return r && typeof r.version === "string" ? r : null;
  }

  /** Downloads the update the last check found; "Finished" may mark it ready before the call ends. */
  private async download(readyOnFinish: boolean): Promise<void> {
    let total: number | null = null;
    let received = 0;
    let finished = false;
    this.state.set({ kind: "downloading", percent: 0 });
    const onEvent = (raw: unknown) => {
      if (finished) return;
      const ev = raw as { event?: string; data?: { contentLength?: number | null; chunkLength?: number } };
      if (ev?.event === "Started") {
        const len = ev.data?.contentLength;
        total = typeof len === "number" && len > 0 ? len : null;
      } else if (ev?.event === "Progress") {
        received += Number(ev.data?.chunkLength) || 0;
        if (total) this.state.set({ kind: "downloading", percent: downloadPercent(received, total) });
      } else if (ev?.event === "Finished") {
        finished = true;
        if (readyOnFinish) this.state.set({ kind: "ready" });
      }
    };
    await this.call("updater_download", {}, onEvent);
  }
}

/** min(99, received ÷ total × 100): 100 is kept for "ready". */
export function downloadPercent(received: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(99, Math.floor((received / total) * 100));
}

/** Runs the checks: now, every 90 s, on focus and when the page becomes visible. */
export function startUpdateChecks(ctl: UpdateController, win: Window = window, doc: Document = document): () => void {
  const run = () => void ctl.check();
  run();
  const timer = win.setInterval(run, CHECK_EVERY_MS);
  const onVisible = () => {
    if (doc.visibilityState === "visible") run();
  };
  win.addEventListener("focus", run);
  doc.addEventListener("visibilitychange", onVisible);
  return () => {
    win.clearInterval(timer);
    win.removeEventListener("focus", run);
    doc.removeEventListener("visibilitychange", onVisible);
  };
}
