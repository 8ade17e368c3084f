// The install job: one row per drone being installed, page-wide, kept current by a progress
// poll every 1.5 s over every listed drone and every drone of the job. Installs started
// elsewhere are adopted; finished drones get the job's settings; rows leave 20 s after they
// finish. Framework-free: the commands, the clock, the timer and the workspace service are
// handed in, so tests drive it with fake time.

import { useSyncExternalStore } from "react";
import type { Invoke } from "../lib/bridge";
import type { InstallProgress, SettingsMap } from "../lib/contract";
import { ADOPTED_STAGES, progressAction, type Stage } from "./progress";

export const PROGRESS_MS = 1_500;
export const CLEANUP_MS = 20_000;
/** A start the backend refused stays queued this long in case the drone began anyway. */
export const START_GRACE_MS = 60_000;

// Notes of the job's own are text keys; a drone's messages are shown as they come.
export const NO_DEVICE = "noPack";
export const UNREACHABLE = "unreachable";
export const SETTINGS_REFUSED = "settingsRefused";
/** What a drone whose hardware key is not known yet cannot be given (a text key). */
export const NO_KEY = "installNoKey";

export interface JobRow {
  /** Short id of the drone. */
  id: string;
  name: string;
  /** The raw name of the build being installed; empty for an install adopted from elsewhere. */
  build: string;
  stage: Stage;
  pct: number;
  note?: string;
  /** The drone the job's settings come from. */
  source: boolean;
  /** Being installed by this job (false for a settings source that is only read). */
  installing: boolean;
  /** Found installing without having been started here. */
  adopted: boolean;
}

export interface JobState {
  rows: JobRow[];
  /** The raw names of the builds the job installs, in the order they were started. */
  builds: string[];
  /** The name of the configuration whose settings go to the drones, or null. */
  config: string | null;
}

export const NO_JOB: JobState = { rows: [], builds: [], config: null };

/** A drone as the job is told about it. */
export interface JobDrone {
  id: string;
  uuid: string;
  name: string;
  /** The reachable route's address, or null. */
  address: string | null;
}

export interface StartRequest {
  build: string;
  config: string | null;
  /** Written to each drone once it has installed; null keeps the drones' own settings. */
  settings: SettingsMap | null;
  drones: JobDrone[];
  /** The drone the settings were read from, when they come from a drone. */
  source?: { id: string; name: string } | null;
}

export interface JobDeps {
  invoke: Invoke;
  now(): number;
  /** Runs fn every ms until the answered function is called. */
  every(ms: number, fn: () => void): () => void;
  /** Records on the workspace service the build a drone installs next (the drone asks for it). */
  assign(hkey: string, build: string): Promise<void>;
  /** Loads the workspace state again (the installed builds). */
  reload(): void;
  /** Told once each time a drone's row turns failed (or fails again with another note). */
  failed?(row: JobRow): void;
}

type Listener = () => void;

const message = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));
const HKEY = /^[0-9a-f]{32}$/;

export class InstallJob {
  private state: JobState = NO_JOB;
  private readonly listeners = new Set<Listener>();
  private stopPoll: (() => void) | null = null;

  /** Listed drones with a reachable route, by short id. */
  private listed = new Map<string, { name: string; address: string }>();
  /** The address of every drone the job started or adopted. */
  private readonly addresses = new Map<string, string>();
  /** Settings per drone, for the drones whose job carries them. */
  private readonly settings = new Map<string, SettingsMap>();
  /** Drones whose settings have been sent (or are on their way). */
  private readonly given = new Set<string>();
  /** Drones whose finish reloaded the workspace state. */
  private readonly reloaded = new Set<string>();
  private readonly finishedAt = new Map<string, number>();
  /** When a refused start put the row back to queued. */
  private readonly refusedAt = new Map<string, number>();
  /** Failures already shown and cleaned up, so a drone that keeps reporting one is not adopted again. */
  private readonly shownFailures = new Map<string, string>();
  private readonly inFlight = new Set<string>();
  /**
   * Drones adopted with a failure already on them: the install ran unseen (before this page
   * was opened, or elsewhere) and whoever watched it tells of its failure.
   */
  private readonly foundFailed = new Set<string>();

  constructor(private readonly deps: JobDeps) {}

  // ---------------------------------------------------------------- reading

  snapshot = (): JobState => this.state;

  subscribe = (fn: Listener): (() => void) => {
    this.listeners.add(fn);
    return () => void this.listeners.delete(fn);
  };

  /** The row of a drone, when it is being installed (a settings source counts only then). */
  rowOf(id: string): JobRow | undefined {
    return this.state.rows.find((r) => r.id === id && r.installing);
  }

  private set(next: JobState) {
    this.state = next;
    for (const fn of [...this.listeners]) fn();
  }

  private patchRow(id: string, p: Partial<JobRow>) {
    const before = this.row(id);
    const rows = this.state.rows.map((r) => (r.id === id ? { ...r, ...p } : r));
    this.set({ ...this.state, rows });
    const after = this.row(id);
    // The row leaves 20 s after it fails; the failure is told so that it stays on record.
    if (after?.stage === "failed" && after.installing && !this.foundFailed.has(id) && (before?.stage !== "failed" || before.note !== after.note)) this.deps.failed?.(after);
  }

  private row(id: string): JobRow | undefined {
    return this.state.rows.find((r) => r.id === id);
  }

  // ---------------------------------------------------------------- the poll

  /** The overview tells the job its listed drones that have a reachable route. */
  watch(drones: readonly JobDrone[]) {
    const next = new Map<string, { name: string; address: string }>();
    for (const d of drones) if (d.address) next.set(d.id, { name: d.name, address: d.address });
    this.listed = next;
    this.ensurePoll();
  }

  /** Starts the progress poll; once started it runs for the life of the page. */
  ensurePoll() {
    if (!this.stopPoll) this.stopPoll = this.deps.every(PROGRESS_MS, () => void this.poll());
  }

  /** For tests: stops the poll. */
  dispose() {
    this.stopPoll?.();
    this.stopPoll = null;
  }

  /** One poll: every listed drone and every drone of the job, all at once. */
  async poll(): Promise<void> {
    const targets = new Map<string, string>();
    for (const [id, d] of this.listed) targets.set(id, d.address);
    for (const [id, address] of this.addresses) if (this.row(id)) targets.set(id, address);
    await Promise.all(
      [...targets].map(async ([id, address]) => {
        // A drone whose previous reading has not come back is not asked again meanwhile.
        if (this.inFlight.has(id)) return;
        this.inFlight.add(id);
        let p: InstallProgress;
        try {
          p = await this.deps.invoke("install_progress", { address });
        } catch {
          return;
        } finally {
          this.inFlight.delete(id);
        }
        this.apply(id, address, p);
      }),
    );
    this.cleanUp();
  }

  private apply(id: string, address: string, p: InstallProgress) {
    let row = this.row(id);
    if (!row) {
      if (p.stage === "idle" || p.stage === "done") this.shownFailures.delete(id);
      if (!ADOPTED_STAGES.has(p.stage)) return;
      if (p.stage === "failed" && this.shownFailures.get(id) === p.message) return;
      row = { id, name: this.listed.get(id)?.name ?? id, build: "", stage: "queued", pct: 0, source: false, installing: true, adopted: true };
      if (p.stage === "failed") this.foundFailed.add(id);
      this.addresses.set(id, address);
      this.set({ ...this.state, rows: [...this.state.rows, row] });
    }
    if (!row.installing) return;
    const action = progressAction(p, row);
    switch (action.kind) {
      case "set": {
        const p2: Partial<JobRow> = { stage: action.stage };
        if (action.pct !== undefined) p2.pct = action.pct;
        if (action.note !== undefined) p2.note = action.note;
        if (action.stage !== "queued" && action.stage !== "reading") this.refusedAt.delete(id);
        if (!sameRow(row, p2)) this.patchRow(id, p2);
        this.giveUpRefusedStart(id);
        break;
      }
      case "finish":
        this.finish(id, address);
        break;
      case "retire":
        this.retire(id);
        break;
      case "none":
        break;
    }
  }

  /** A start the backend refused that the drone never took up fails once its grace is over. */
  private giveUpRefusedStart(id: string) {
    const at = this.refusedAt.get(id);
    const row = this.row(id);
    if (at === undefined || !row || row.stage !== "queued") return;
    if (this.deps.now() - at >= START_GRACE_MS) {
      this.refusedAt.delete(id);
      this.patchRow(id, { stage: "failed" });
    }
  }

  private finish(id: string, address: string) {
    const row = this.row(id);
    if (!row) return;
    // Settings on their way, or refused: that write decides the row.
    if (row.stage === "configuring" || (row.stage === "failed" && this.given.has(id))) return;
    const values = this.settings.get(id);
    if (values && !this.given.has(id)) {
      this.given.add(id);
      this.patchRow(id, { stage: "configuring", pct: 50 });
      this.deps.invoke("write_settings", { address, values }).then(
        () => this.finished(id, { stage: "done", pct: 100 }),
        () => this.finished(id, { stage: "failed", note: SETTINGS_REFUSED }),
      );
      return;
    }
    this.finished(id, { stage: "done", pct: 100 });
  }

  private finished(id: string, p: Partial<JobRow>) {
    if (!this.row(id)) return;
    this.patchRow(id, p);
    if (!this.reloaded.has(id)) {
      this.reloaded.add(id);
      this.deps.reload();
    }
  }

  private retire(id: string) {
    this.forget(id);
    this.set({ ...this.state, rows: this.state.rows.filter((r) => r.id !== id) });
  }

  private forget(id: string) {
    this.foundFailed.delete(id);
    this.addresses.delete(id);
    this.settings.delete(id);
    this.given.delete(id);
    this.reloaded.delete(id);
    this.finishedAt.delete(id);
    this.refusedAt.delete(id);
  }

  /** Finished rows get their time; 20 s later they leave; a job without installing rows ends. */
  cleanUp() {
    const now = this.deps.now();
    let rows = this.state.rows;
    for (const r of rows) {
      const over = r.stage === "done" || r.stage === "failed";
      if (over && !this.finishedAt.has(r.id)) this.finishedAt.set(r.id, now);
      if (!over) this.finishedAt.delete(r.id);
      if (r.stage === "queued") this.giveUpRefusedStart(r.id);
    }
    rows = this.state.rows;
    const leaving = rows.filter((r) => {
      const at = this.finishedAt.get(r.id);
      return at !== undefined && now - at >= CLEANUP_MS;
    });
    for (const r of leaving) {
      if (r.stage === "failed" && r.note) this.shownFailures.set(r.id, r.note);
      this.forget(r.id);
    }
    let left = rows.filter((r) => !leaving.includes(r));
    if (!left.some((r) => r.installing)) {
      for (const r of left) this.forget(r.id);
      left = [];
    }
    if (left.length !== rows.length) this.set(left.length ? { ...this.state, rows: left } : NO_JOB);
  }

  // ---------------------------------------------------------------- starting

  /** Starts installing a build on drones; rows join the job that is running, if any. */
  start(req: StartRequest) {
    const ids = new Set(req.drones.map((d) => d.id));
    const sourceId = req.source?.id ?? null;
    const fresh: JobRow[] = req.drones.map((d) => ({
      id: d.id,
      name: d.name,
      build: req.build,
      stage: d.id === sourceId ? "reading" : "queued",
      pct: 0,
      source: d.id === sourceId,
      installing: true,
      adopted: false,
    }));
    const top: JobRow[] =
      req.source && !ids.has(req.source.id) && !this.row(req.source.id)
        ? [{ id: req.source.id, name: req.source.name, build: req.build, stage: "reading", pct: 0, source: true, installing: false, adopted: false }]
        : [];
    for (const d of req.drones) {
      this.forget(d.id);
      this.shownFailures.delete(d.id);
      if (req.settings) this.settings.set(d.id, req.settings);
      if (d.address) this.addresses.set(d.id, d.address);
    }
    const kept = this.state.rows.filter((r) => !ids.has(r.id));
    this.set({
      rows: [...top, ...kept, ...fresh],
      builds: [...this.state.builds.filter((b) => b !== req.build), req.build],
      config: req.config ?? this.state.config,
    });
    for (const d of req.drones) void this.startOne(d, req.build);
    this.ensurePoll();
  }

  private async startOne(d: JobDrone, build: string) {
    const fail = (note: string) => this.patchRow(d.id, { stage: "failed", note });
    if (!d.address) return fail(UNREACHABLE);
    if (!HKEY.test(d.uuid)) return fail(NO_KEY);
    const address = d.address;
    try {
      await this.deps.assign(d.uuid, build);
    } catch (e) {
      return fail(message(e));
    }
    let device: string | null;
    try {
      device = await this.deps.invoke("install_default_device", { address });
    } catch (e) {
      return this.refused(d.id, message(e));
    }
    if (device === null) return fail(NO_DEVICE);
    try {
      await this.deps.invoke("install_start", { address, device });
    } catch (e) {
      this.refused(d.id, message(e));
    }
  }

  private refused(id: string, note: string) {
    const row = this.row(id);
    if (!row) return;
    this.refusedAt.set(id, this.deps.now());
    this.patchRow(id, { stage: "queued", note });
  }
}

function sameRow(r: JobRow, p: Partial<JobRow>): boolean {
  return (Object.keys(p) as (keyof JobRow)[]).every((k) => r[k] === p[k]);
}

export function useInstallJob(job: InstallJob): JobState {
  return useSyncExternalStore(job.subscribe, job.snapshot, job.snapshot);
}
