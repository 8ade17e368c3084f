import { appendFileSync, mkdirSync } from "node:fs";
import { dirname } from "node:path";
import type { OutboxMessage } from "./api.js";

/**
 * Where the service's e-mails go. There is no mail server: each message is
 * appended to the outbox file (owner-only) for the operator to forward, and
 * with the development flag it is also kept in memory for /dev/outbox.
 * The service log only says that a message was queued, never its code or link.
 */
export class Outbox {
  private readonly kept: OutboxMessage[] = [];

  constructor(
    private readonly file: string | null,
    private readonly keepForDev: boolean,
    private readonly log: (line: string) => void,
  ) {
    if (file) mkdirSync(dirname(file), { recursive: true, mode: 0o700 });
  }

  send(m: OutboxMessage): { emailed: boolean; error: string | null } {
    try {
      if (this.file) appendFileSync(this.file, JSON.stringify(m) + "\n", { mode: 0o600 });
    } catch (e) {
      this.log(`outbox: could not queue ${m.kind} message: ${(e as Error).message}`);
      return { emailed: false, error: "mailFailed" };
    }
    if (this.keepForDev) {
      this.kept.push(m);
      if (this.kept.length > 1000) this.kept.shift();
    }
    this.log(`outbox: ${m.kind} message for ${mask(m.to)} queued${this.file ? ` in ${this.file}` : ""}`);
    return { emailed: true, error: null };
  }

  messagesFor(email: string): OutboxMessage[] {
    return this.kept.filter((m) => m.to === email);
  }
}

/** "ab***@example.org": enough to tell messages apart in a log without exposing addresses. */
function mask(email: string): string {
  const at = email.indexOf("@");
  return at <= 0 ? "***" : `${email.slice(0, Math.min(2, at))}***${email.slice(at)}`;
}
