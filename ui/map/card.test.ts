import { describe, expect, it } from "vitest";
import { cardPosition, meterTone } from "./card";

describe("map card", () => {
  it.each([
    [61, "green"],
    [60, "amber"],
    [12, "amber"],
    [null, "amber"],
  ] as const)("battery %s → %s meter", (b, tone) => {
    expect(meterTone(b)).toBe(tone);
  });

  it.each([
    ["reported", { lat: 50.45012, lng: 30.52345, modules: ["corvel"] }, { source: null, text: "50.4501, 30.5235" }],
    [
      "predicted by the navigation module",
      { lat: 50.45, lng: 30.52, noGps: true, pred: { lat: 50.44449, lng: -0.1 }, modules: ["corvel", "wendra"] },
      { source: "wendra", text: "50.4445, -0.1000" },
    ],
    [
      "predicted without it",
      { lat: 50.45, lng: 30.52, noGps: true, pred: { lat: 50.45, lng: 30.52 }, modules: ["corvel"] },
      { source: "prediction", text: "50.4500, 30.5200" },
    ],
  ])("position %s", (_, d, want) => {
    expect(cardPosition(d)).toEqual(want);
  });
});
