/**
 * Fixed-window counters kept in memory, one per key ("ip:1.2.3.4",
 * "email:x@y"). Good enough for one process; a shared store would be needed
 * only when several service processes answer the same accounts.
 */
export class RateLimiter {
  private readonly hits = new Map<string, { start: number; count: number }>();

  constructor(private readonly limit: number, private readonly windowMs: number, private readonly now: () => number) {}

  /** Counts one hit; false when the key is over its limit for this window. */
  take(key: string): boolean {
    const t = this.now();
    let h = this.hits.get(key);
    if (!h || t - h.start >= this.windowMs) {
      h = { start: t, count: 0 };
      this.hits.set(key, h);
    }
    h.count++;
    if (this.hits.size > 50_000) this.sweep(t);
    return h.count <= this.limit;
  }

  private sweep(t: number): void {
    for (const [k, h] of this.hits) if (t - h.start >= this.windowMs) this.hits.delete(k);
  }
}
