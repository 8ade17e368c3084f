// The nine operations as the operation dialog offers them: their texts, which drones can take
// them, what the page assumes once a drone has accepted one, and how the outcomes are reported.
// Pure functions only; ops/run.ts carries an operation out.

import type { OperationName } from "../lib/contract";
import type { TextKey } from "../i18n";
import type { DroneRecord, Level } from "../model/types";

type Facts = Pick<DroneRecord, "status" | "password" | "uiUnlocked" | "sdLocked" | "pubAddr" | "modules">;

export interface OperationInfo {
  op: OperationName;
  /** The dialog's title and its confirm button. */
  title: TextKey;
  /** The confirm button in the danger style. */
  danger: boolean;
  /** A password field: "New password" for passwordSet, "Password" for passwordUnlock. */
  password: "new" | "current" | null;
  /** The drone is already in the state the operation would bring. */
  already: (d: Facts) => boolean;
  /** What the page assumes of a drone that accepted the operation, until the store shows it. */
  patch: Partial<DroneRecord> | null;
  /** The result message for the drones that accepted it ({list}: their names). */
  done: TextKey;
  /** The activity level of that result. */
  level: Level;
  /** The warning under the list while a drone is ticked. */
  below: TextKey | null;
}

const never = () => false;

export const OPERATIONS: Record<OperationName, OperationInfo> = {
  passwordSet: {
    op: "passwordSet",
    title: "opPasswordSet",
    danger: false,
    password: "new",
    already: never,
    patch: { password: true, uiUnlocked: true },
    done: "passwordSetOn",
    level: "ok",
    below: null,
  },
  passwordUnlock: {
    op: "passwordUnlock",
    title: "opPasswordUnlock",
    danger: false,
    password: "current",
    already: (d) => !d.password || d.uiUnlocked,
    patch: { uiUnlocked: true },
    done: "passwordUnlockedOn",
    level: "ok",
    below: null,
  },
  passwordClear: {
    op: "passwordClear",
    title: "opPasswordClear",
    danger: true,
    password: null,
    already: (d) => !d.password,
    patch: { password: false, uiUnlocked: true },
    done: "passwordClearedOn",
    level: "warn",
    below: "passwordClearWarning",
  },
  pubOpen: {
    op: "pubOpen",
    title: "opPubOpen",
    danger: false,
    password: null,
    already: (d) => !!d.pubAddr,
    patch: null,
    done: "pubOpenedOn",
    level: "ok",
    below: null,
  },
  pubClose: {
    op: "pubClose",
    title: "opPubClose",
    danger: false,
    password: null,
    already: (d) => !d.pubAddr,
    patch: { pubAddr: null, pubExpiresMin: null },
    done: "pubClosedOn",
    level: "ok",
    below: null,
  },
  sdLock: {
    op: "sdLock",
    title: "opSdLock",
    danger: false,
    password: null,
    already: (d) => d.sdLocked,
    patch: { sdLocked: true },
    done: "sdLockedOn",
    level: "warn",
    below: "sdRebootWarning",
  },
  sdUnlock: {
    op: "sdUnlock",
    title: "opSdUnlock",
    danger: false,
    password: null,
    already: (d) => !d.sdLocked,
    patch: { sdLocked: false },
    done: "sdUnlockedOn",
    level: "ok",
    below: "sdRebootWarning",
  },
  reboot: {
    op: "reboot",
    title: "opReboot",
    danger: false,
    password: null,
    already: never,
    patch: { uiUnlocked: false },
    done: "rebootedOn",
    level: "ok",
    below: null,
  },
  shutdown: {
    op: "shutdown",
    title: "opShutdown",
    danger: true,
    password: null,
    already: never,
    patch: { status: "offline", mavlink: false, battery: null, uiUnlocked: false },
    done: "shutdownOn",
    level: "warn",
    below: "shutdownWarning",
  },
};

/** Why a chosen drone cannot take the operation; null when it can. */
export interface RowState {
  text: TextKey;
  /** Shown in the warning style. */
  warn: boolean;
}

const MODULE_SERVICE_OPS: readonly OperationName[] = ["passwordSet", "passwordClear", "pubOpen", "pubClose"];

/** A password is set and this workstation has not unlocked it. */
export const lockedOut = (d: Pick<DroneRecord, "password" | "uiUnlocked">) => d.password && !d.uiUnlocked;

/** The row state of a drone in the dialog; the first rule that matches wins. */
export function rowState(op: OperationName, d: Facts): RowState | null {
  if (op === "passwordUnlock" && !d.password) return { text: "rowNoPassword", warn: false };
  if (op === "passwordUnlock" && d.uiUnlocked) return { text: "rowUnlocked", warn: false };
  if (op === "pubOpen" && !d.modules.includes("corvel")) return { text: "pubNotSupported", warn: true };
  if (MODULE_SERVICE_OPS.includes(op) && lockedOut(d)) return { text: "rowLocked", warn: true };
  if (d.status === "offline") return { text: "statusOffline", warn: false };
  if (OPERATIONS[op].already(d)) return { text: "rowAlready", warn: false };
  return null;
}

/** The row states of the listed drones that the warnings above the list count. */
export function warningsAbove(op: OperationName, drones: readonly Facts[], ticked: number): { noCorvel: boolean; locked: number; pubDanger: boolean } {
  const states = drones.map((d) => rowState(op, d));
  return {
    noCorvel: op === "pubOpen" && drones.some((d) => !d.modules.includes("corvel")),
    locked: states.filter((s) => s?.text === "rowLocked").length,
    pubDanger: op === "pubOpen" && ticked > 0,
  };
}

/** The confirm button: a ticked drone, a password that is not blank where one is asked, nothing running. */
export function canConfirm(op: OperationName, ticked: number, password: string, running: boolean): boolean {
  if (running || ticked === 0) return false;
  if (OPERATIONS[op].password && password.trim() === "") return false;
  return true;
}

export const TTL_MIN = 5;
export const TTL_MAX = 1440;
export const TTL_STEP = 5;
export const TTL_DEFAULT = 60;

/**
 * The public address's lifetime in minutes as the dialog hands it on: 0 with auto-off off,
 * else the field's number kept within the field's range (60 when the field holds no number).
 */
export function lifetimeMinutes(autoOff: boolean, field: string): number {
  if (!autoOff) return 0;
  const text = field.trim();
  const n = text === "" ? NaN : Number(text);
  if (!Number.isFinite(n)) return TTL_DEFAULT;
  return Math.min(TTL_MAX, Math.max(TTL_MIN, Math.round(n)));
}

/** `ttlMin` of `run_op`: the lifetime for pubOpen, null for no lifetime and every other operation. */
export function ttlArgument(op: OperationName, minutes: number): number | null {
  return op === "pubOpen" && minutes > 0 ? minutes : null;
}

/** What one drone's run came to. */
export type Outcome = { kind: "done" } | { kind: "needs_password" } | { kind: "failed"; text: string };

/** The failure text of an outcome the page does not know: its own text, else its detail, else "refused". */
export function failureText(o: { kind: string; Failed?: unknown; detail?: unknown }): string {
  if (typeof o.Failed === "string" && o.Failed) return o.Failed;
  if (typeof o.detail === "string" && o.detail) return o.detail;
  return "refused";
}

export interface Report {
  text: string;
  level: Level;
  detail: string;
  /** Short ids of the drones the report is about: the record's tags. */
  ids: string[];
}

export interface ReportContext {
  /** Texts in the current language. */
  t: (key: TextKey, vars?: Record<string, string | number>) => string;
  /** The detail of a success: "New password" when a password was sent, else the title. */
  sentPassword: boolean;
}

export interface DroneOutcome {
  id: string;
  name: string;
  outcome: Outcome;
}

/**
 * The toasts and activity records of a finished run, in the order they are shown: the
 * successes, then the drones that wanted a password, then the failures. Toasts replace one
 * another, so the last one is the one left showing.
 */
export function reports(op: OperationName, results: readonly DroneOutcome[], ctx: ReportContext): Report[] {
  const about = OPERATIONS[op];
  const title = ctx.t(about.title);
  const of = (kind: Outcome["kind"]) => results.filter((r) => r.outcome.kind === kind);
  const list = (rs: DroneOutcome[]) => rs.map((r) => r.name).join(", ");
  const ids = (rs: DroneOutcome[]) => rs.map((r) => r.id);
  const out: Report[] = [];
  const done = of("done");
  if (done.length) {
    out.push({ text: ctx.t(about.done, { list: list(done) }), level: about.level, detail: ctx.sentPassword ? ctx.t("uiPassword") : title, ids: ids(done) });
  }
  const locked = of("needs_password");
  if (locked.length) {
    const key: TextKey = op === "passwordUnlock" ? "passwordRejected" : "opNeedsPassword";
    out.push({ text: ctx.t(key, { list: list(locked) }), level: "warn", detail: title, ids: ids(locked) });
  }
  const failed = of("failed");
  if (failed.length) {
    const first = failed[0].outcome as Extract<Outcome, { kind: "failed" }>;
    out.push({ text: ctx.t("opFailedOn", { list: list(failed) }), level: "crit", detail: first.text, ids: ids(failed) });
  }
  return out;
}

/**
 * Operations that expose, silence or lock drones: offered on the whole fleet (nothing
 * selected), they start with nothing ticked and the operator picks the drones.
 */
export const PICK_FIRST: ReadonlySet<OperationName> = new Set<OperationName>(["pubOpen", "shutdown", "passwordSet", "passwordClear"]);

/** Whether the dialog's eligible drones start ticked. */
export const startsTicked = (op: OperationName, wholeFleet: boolean | undefined) => !(wholeFleet && PICK_FIRST.has(op));

/**
 * The operator's ticks: either every eligible drone but the `flipped` ones, or only the
 * `flipped` ones. "Select all" chooses the mode and forgets single picks.
 */
export interface Ticks {
  all: boolean;
  flipped: ReadonlySet<string>;
}

export const isTicked = (ticks: Ticks, id: string) => ticks.all !== ticks.flipped.has(id);

export function flipTick(ticks: Ticks, id: string): Ticks {
  const flipped = new Set(ticks.flipped);
  if (!flipped.delete(id)) flipped.add(id);
  return { all: ticks.all, flipped };
}

export const tickAll = (on: boolean): Ticks => ({ all: on, flipped: new Set() });
