// Carrying out an operation on the ticked drones: `run_op` on every drone at once, the SD
// card's wait through its reboot, the public address's wait for the store to show it, the
// local patches, then the toasts and activity records. Everything it touches is handed in,
// so tests drive it with fake drones, commands and time.

import type { Invoke } from "../lib/bridge";
import type { OperationName } from "../lib/contract";
import type { ActivityDraft, DroneRecord } from "../model/types";
import { commandAddress } from "../fleet/records";
import { OPERATIONS, failureText, reports, ttlArgument, type DroneOutcome, type Outcome, type ReportContext } from "./operations";

export const NO_ROUTE = "no route to the drone";
/** How often, and for how long, the page looks for a public address to open or close. */
export const PUB_CHECK_MS = 700;
export const PUB_WAIT_MS = 30_000;

export interface RunDeps {
  invoke: Invoke;
  /** The fleet store's records, without this page's local changes. */
  drones(): readonly DroneRecord[];
  /** A forced poll of one drone (by uuid). */
  refresh(uuid: string): Promise<void>;
  /** Tells the fleet store that a drone was asked to restart (by uuid). */
  restarting(uuid: string): void;
  /** Tells the fleet store that a drone was shut down (by uuid). */
  shutDown(uuid: string): void;
  /** Lays a local change over a drone's record (by short id). */
  patch(id: string, changes: Partial<DroneRecord>): void;
  toast(text: string): void;
  record(draft: ActivityDraft): void;
  sleep(ms: number): Promise<void>;
  now(): number;
  t: ReportContext["t"];
}

export interface RunRequest {
  op: OperationName;
  /** Short ids of the ticked drones that are still listed. */
  targets: readonly string[];
  /** Shown names by short id. */
  names: Readonly<Record<string, string>>;
  password: string;
  /** The public address's lifetime in minutes; 0 for none. */
  minutes: number;
}


const message = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));

function asOutcome(o: unknown): Outcome {
  const kind = (o as { kind?: unknown } | null)?.kind;
  if (kind === "done") return { kind: "done" };
  if (kind === "needs_password") return { kind: "needs_password" };
  return { kind: "failed", text: failureText((o ?? {}) as { kind: string }) };
}

/** Whether the store shows the public address opened (or closed) on a drone. */
export function showsPublic(d: Pick<DroneRecord, "pubAddr" | "connections">, open: boolean): boolean {
  const has = !!d.pubAddr && d.connections.some((c) => c.kind === "public");
  const none = !d.pubAddr && !d.connections.some((c) => c.kind === "public");
  return open ? has : none;
}

/**
 * Runs the operation; `close` is called once every drone has finished its step, before the
 * patches, toasts and records. Answers what became of each drone.
 */
export async function runOperation(req: RunRequest, deps: RunDeps, close: () => void): Promise<DroneOutcome[]> {
  const { op } = req;
  const about = OPERATIONS[op];
  const find = (id: string) => deps.drones().find((d) => d.id === id);
  const arg = about.password ? req.password.trim() : null;
  const ttlMin = ttlArgument(op, req.minutes);

  const one = async (id: string): Promise<Outcome> => {
    const d = find(id);
    const address = d ? commandAddress(d) : null;
    if (!address) return { kind: "failed", text: NO_ROUTE };
    try {
      return asOutcome(await deps.invoke("run_op", { op, address, arg, ttlMin }));
    } catch (e) {
      return { kind: "failed", text: message(e) };
    }
  };
  let outcomes = await Promise.all(req.targets.map(one));

  // These restart the drone: it reads restarting until it answers again.
  if (op === "reboot" || op === "sdLock" || op === "sdUnlock") {
    req.targets.forEach((id, i) => {
      const d = outcomes[i].kind === "done" ? find(id) : undefined;
      if (d) deps.restarting(d.uuid);
    });
  }

  if (op === "shutdown") {
    req.targets.forEach((id, i) => {
      const d = outcomes[i].kind === "done" ? find(id) : undefined;
      if (d) deps.shutDown(d.uuid);
    });
  }

  if (op === "sdLock" || op === "sdUnlock") {
    const expected = op === "sdLock";
    outcomes = await Promise.all(
      req.targets.map(async (id, i): Promise<Outcome> => {
        if (outcomes[i].kind !== "done") return outcomes[i];
        const d = find(id);
        const address = d ? commandAddress(d) : null;
        if (!d || !address) return { kind: "failed", text: NO_ROUTE };
        try {
          await deps.invoke("wait_sd_locked", { address, expected });
        } catch (e) {
          return { kind: "failed", text: message(e) };
        }
        await deps.refresh(d.uuid).catch(() => undefined);
        return outcomes[i];
      }),
    );
  }

  const doneIds = req.targets.filter((_, i) => outcomes[i].kind === "done");

  if ((op === "pubOpen" || op === "pubClose") && doneIds.length) {
    const open = op === "pubOpen";
    // Ask at once rather than at the store's next public-address read.
    for (const id of doneIds) {
      const d = find(id);
      if (d) void deps.refresh(d.uuid).catch(() => undefined);
    }
    const until = deps.now() + PUB_WAIT_MS;
    const shown = () => doneIds.every((id) => {
      const d = find(id);
      return !d || showsPublic(d, open);
    });
    while (!shown() && deps.now() < until) await deps.sleep(PUB_CHECK_MS);
  }

  close();
  if (about.patch) for (const id of doneIds) deps.patch(id, about.patch);

  if (op === "passwordSet" || op === "passwordUnlock" || op === "passwordClear" || op === "reboot") {
    await Promise.all(
      doneIds.map((id) => {
        const d = find(id);
        return d ? deps.refresh(d.uuid).catch(() => undefined) : undefined;
      }),
    );
  }

  const results = req.targets.map((id, i) => ({ id, name: req.names[id] ?? id, outcome: outcomes[i] }));
  for (const rep of reports(op, results, { t: deps.t, sentPassword: about.password !== null })) {
    deps.toast(rep.text);
    deps.record({ kind: "system", level: rep.level, title: rep.text, detail: rep.detail, tags: rep.ids });
  }
  return results;
}
