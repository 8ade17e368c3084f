import { buildLabel, buildVersion } from "./buildLabel";

describe("build names", () => {
  it.each([
    ["corvel-fc 4.7.9 [Thermal denoiser]", "Thermal denoiser"],
    ["  corvel 4.8 [ Night ]  ", "Night"],
    ["Dec 01 2026 10:12:44 corvel-fc 4.8.2", "corvel-fc 4.8.2"],
    ["Aug 7 2026 09:00:01 wendra nav", "wendra nav"],
    ["2026-12-13 wendra-nav v2.3.1", "wendra-nav v2.3.1"],
    ["2026-12-13-wendra-nav", "wendra-nav"],
    ["dec 01 2026 10:12:44 lower-case month stays", "dec 01 2026 10:12:44 lower-case month stays"],
    ["2026-1-13 not a date", "2026-1-13 not a date"],
    ["  plain  ", "plain"],
  ])("label of %j is %j", (raw, want) => {
    expect(buildLabel(raw)).toBe(want);
  });

  it.each([
    ["wendra-nav v2.3.1", "v2.3.1"],
    ["corvel-fc 4.8.2", "4.8.2"],
    ["corvel-fc4.8.2", "corvel-fc4.8.2"],
    ["corvel build", "corvel build"],
    ["corvel 4.8 [Night]", "corvel 4.8 [Night]"],
  ])("version of %j is %j", (raw, want) => {
    expect(buildVersion(raw)).toBe(want);
  });
});
