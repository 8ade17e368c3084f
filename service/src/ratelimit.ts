import type { Store } from "./store/store.js";

/**
 * Fixed-window counters, one per key ("ip:1.2.3.4", "email:x@y"), kept in the
 * store so that every service process on the database counts the same hits.
 */
export class RateLimiter {
  constructor(
    private readonly store: Store,
    private readonly name: string,
    private readonly limit: number,
    private readonly windowMs: number,
    private readonly now: () => number,
  ) {}

  /** Counts one hit; false when the key is over its limit for this window. */
  async take(key: string): Promise<boolean> {
    return (await this.store.hit(`${this.name}:${key}`, this.windowMs, this.now())) <= this.limit;
  }
}
