import { appendFileSync, mkdirSync } from "node:fs";
import { dirname } from "node:path";
import type { OutboxMessage } from "./api.js";
import type { Store } from "./store/store.js";

/**
 * Where the service's e-mails go. There is no mail server: each message is
 * appended to this process's outbox file (owner-only) for the operator to
 * forward. With the development outbox on, it is also queued in the store
 * (kept a day, shared by every service process on the database, and served at
 * /dev/outbox); without it, no code or link is kept in the database. The
 * service log only says that a message was queued, never its code or link.
 */
export class Outbox {
  constructor(
    private readonly store: Store,
    private readonly file: string | null,
    private readonly now: () => number,
    private readonly log: (line: string) => void,
    private readonly inStore: boolean,
  ) {
    if (file) mkdirSync(dirname(file), { recursive: true, mode: 0o700 });
  }

  async send(m: OutboxMessage): Promise<{ emailed: boolean; error: string | null }> {
    try {
      if (this.inStore) await this.store.queueMail(m, this.now());
      if (this.file) appendFileSync(this.file, JSON.stringify(m) + "\n", { mode: 0o600 });
    } catch (e) {
      this.log(`outbox: could not queue ${m.kind} message: ${(e as Error).message}`);
      return { emailed: false, error: "mailFailed" };
    }
    this.log(`outbox: ${m.kind} message for ${mask(m.to)} queued${this.file ? ` in ${this.file}` : ""}`);
    return { emailed: true, error: null };
  }

  messagesFor(email: string): Promise<OutboxMessage[]> {
    return this.store.mailFor(email);
  }
}

/** "ab***@example.org": enough to tell messages apart in a log without exposing addresses. */
function mask(email: string): string {
  const at = email.indexOf("@");
  return at <= 0 ? "***" : `${email.slice(0, Math.min(2, at))}***${email.slice(at)}`;
}
