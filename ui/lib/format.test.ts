import { initials, isNewerVersion } from "./format";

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
