import { lookup } from ".";
import { relativeTime } from "../lib/format";

const t = (k: "minutesAgo" | "hoursAgo", v: { n: number }) => lookup("EN", k, v);

describe("relative times", () => {
  it.each([
    [0, "0 min ago"],
    [59_999, "0 min ago"],
    [5 * 60_000, "5 min ago"],
    [59 * 60_000 + 59_000, "59 min ago"],
    [60 * 60_000, "1 h ago"],
    [89 * 60_000, "1 h ago"],
    [90 * 60_000, "2 h ago"],
    [26 * 3600_000, "26 h ago"],
  ])("%d ms → %s", (ms, want) => {
    expect(relativeTime(t, ms)).toBe(want);
  });
  it("speaks Ukrainian too", () => {
    expect(relativeTime((k, v) => lookup("UA", k, v), 3 * 3600_000)).toBe("3 год тому");
  });
});
