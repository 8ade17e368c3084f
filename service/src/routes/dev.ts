import type { FastifyInstance } from "fastify";
import type { OkAnswer, OutboxAnswer } from "../api.js";
import type { Deps } from "../context.js";
import { normEmail, obj, parse, str } from "../validate.js";

/** Development helpers; registered only with their start flags, so a production service has none of them. */
export function devRoutes(app: FastifyInstance, d: Deps): void {
  if (d.opts.devOutbox) {
    app.get("/dev/outbox", async (req): Promise<OutboxAnswer> => {
      const q = parse(obj({ email: str({ max: 320 }) }), req.query);
      return { messages: await d.outbox.messagesFor(normEmail(q.email)) };
    });
  }
  if (d.opts.devClock) {
    app.post("/dev/clock", async (req): Promise<OkAnswer & { now: string }> => {
      const b = parse(obj({ advance_s: (v: unknown) => (typeof v === "number" && v >= 0 && v <= 10 * 365 * 86400 ? v : 0) }), req.body);
      d.clock.advance(b.advance_s * 1000);
      return { ok: true, now: d.clock.iso() };
    });
  }
}
