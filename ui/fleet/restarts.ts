// Drones that were asked to restart (a reboot, or an SD-card change that reboots them). A
// restarting drone goes quiet for a while and then answers again; until it does, it reads
// "restarting" rather than online, and for a while after its first answers its link is not
// judged: the first answers of a drone that is still starting its services are slow.
// Pure bookkeeping on the times it is given; the fleet store feeds it.

/** A restart that never showed a silence ends at the first answer this long after it was asked for. */
export const QUIET_WAIT_MS = 45_000;
/** A restart that has not ended by now is forgotten (the drone stays where discovery puts it). */
export const RESTART_LIMIT_MS = 5 * 60_000;
/**
 * After the first answer, the link keeps the quality it had before the restart for this long:
 * a sweep may still report the slow identity answer of a drone starting its services for up
 * to 45 s after it was given.
 */
export const LINK_GRACE_MS = 60_000;

interface Restart {
  since: number;
  /** Whether the drone has been seen silent since the restart was asked for. */
  silent: boolean;
  /** Link quality before the restart. */
  link: number;
  /** When the drone first answered again; null while it is restarting. */
  back: number | null;
}

export interface RestartView {
  restarting: boolean;
  /** The link quality to show instead of the measured one; null when the measure holds. */
  heldLink: number | null;
}

const NONE: RestartView = { restarting: false, heldLink: null };

export class Restarts {
  private readonly byId = new Map<string, Restart>();

  /** The drone was asked to restart; `link` is its link quality until then. */
  mark(uuid: string, now: number, link: number) {
    const had = this.byId.get(uuid);
    // Asked again while still holding a quality from before an earlier restart: keep that one.
    const kept = had && had.back === null ? had.link : link;
    this.byId.set(uuid, { since: now, silent: false, link: kept, back: null });
  }

  /** The drone gave no answer (a poll found no address, or a sweep did not find it). */
  silence(uuid: string) {
    const r = this.byId.get(uuid);
    if (r && r.back === null) r.silent = true;
  }

  /** The drone answered its status poll. */
  answer(uuid: string, now: number) {
    const r = this.byId.get(uuid);
    if (!r || r.back !== null) return;
    if (r.silent || now - r.since >= QUIET_WAIT_MS) r.back = now;
  }

  /** What the drone's record shows now; forgets what is over. */
  view(uuid: string, now: number): RestartView {
    const r = this.byId.get(uuid);
    if (!r) return NONE;
    const over = r.back !== null ? now - r.back >= LINK_GRACE_MS : now - r.since >= RESTART_LIMIT_MS;
    if (over) {
      this.byId.delete(uuid);
      return NONE;
    }
    return { restarting: r.back === null, heldLink: r.link };
  }

  forget(uuid: string) {
    this.byId.delete(uuid);
  }
}

/**
 * Drones shut down from this page. Going quiet is what was asked for, not a lost link; the mark
 * ends once the drone answers again after a silence (it was powered on), or keeps answering
 * QUIET_WAIT_MS after the request (it did not shut down after all).
 */
export class ShutDowns {
  private readonly byId = new Map<string, { since: number; silent: boolean }>();

  mark(uuid: string, now: number) {
    this.byId.set(uuid, { since: now, silent: false });
  }

  silence(uuid: string) {
    const s = this.byId.get(uuid);
    if (s) s.silent = true;
  }

  answer(uuid: string, now: number) {
    const s = this.byId.get(uuid);
    if (s && (s.silent || now - s.since >= QUIET_WAIT_MS)) this.byId.delete(uuid);
  }

  has(uuid: string): boolean {
    return this.byId.has(uuid);
  }

  forget(uuid: string) {
    this.byId.delete(uuid);
  }
}
