import { lookup } from "../i18n";
import { initials, isNewerVersion, relativeTime } from "./format";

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

describe("initials", () => {
  it.each([
    ["olena.kovalenko@norvale.example", "OK"],
    ["iryna_bondar@x", "IB"],
    ["max-hudson@x", "MH"],
    ["a.b.c@x", "AB"],
    ["operator@x", "OP"],
    ["z@x", "Z"],
    ["", "OP"],
    ["@x", "OP"],
    ["..@x", ".."],
  ])("%s → %s", (email, want) => {
    expect(initials(email)).toBe(want);
  });
});

describe("version comparison", () => {
  it.each([
    ["0.1.39", "0.1.38", true],
    ["v0.1.39", "0.1.38", true],
    ["0.1.38", "0.1.38", false],
    ["0.1.38.1", "0.1.38", true],
    ["0.1", "0.1.0", false],
    ["0.2", "0.1.99", true],
    ["0.1.10", "0.1.9", true],
    ["0.1.9", "0.1.10", false],
    ["0.1.x", "0.1.0", false],
    ["1.0.0-beta", "0.9", false],
    ["1.0", "v0.9.x", false],
  ])("%s > %s is %s", (a, b, want) => {
    expect(isNewerVersion(a, b)).toBe(want);
  });
});
