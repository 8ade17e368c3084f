/** Time source of the service; the development clock can be moved forward for tests. */
export class Clock {
  private offsetMs = 0;
  now(): number {
    return Date.now() + this.offsetMs;
  }
  iso(ms: number = this.now()): string {
    return new Date(ms).toISOString();
  }
  advance(ms: number): void {
    this.offsetMs += ms;
  }
}
