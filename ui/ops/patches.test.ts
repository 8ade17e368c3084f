import { blankRecord } from "../fleet/records";
import type { DroneRecord } from "../model/types";
import { HOLD_MS, settle, unsettled } from "./patches";

const drone = (id: string, p: Partial<DroneRecord> = {}): DroneRecord => ({ ...blankRecord(id.repeat(32).slice(0, 32)), id, status: "online", ...p });

describe("settling local changes", () => {
  it("keeps the fields the store does not show yet", () => {
    const d = drone("A", { status: "online", mavlink: false, battery: 80, uiUnlocked: true });
    expect(unsettled({ status: "offline", mavlink: false, battery: null, uiUnlocked: false }, d)).toEqual({ status: "offline", battery: null, uiUnlocked: false });
    expect(unsettled({ sdLocked: false }, d)).toBeNull();
  });

  it("drops a record's change once the store carries all of it, and leaves other records alone", () => {
    const patches = { A: { status: "offline" as const }, B: { sdLocked: true }, C: { pubAddr: null } };
    const drones = [drone("A", { status: "offline" }), drone("B", { sdLocked: false }), drone("C", { pubAddr: null })];
    expect(settle(patches, drones, new Map(), 0)).toEqual({ B: { sdLocked: true } });
  });

  it("answers the same object when nothing settled", () => {
    const patches = { A: { status: "offline" as const } };
    expect(settle(patches, [drone("A")], new Map(), 0)).toBe(patches);
    expect(settle(patches, [], new Map(), 0)).toBe(patches);
  });

  it("a shutdown drone shows offline until the store says so, then whatever the store says", () => {
    let patches: Record<string, Partial<DroneRecord>> = { A: { status: "offline", mavlink: false, battery: null, uiUnlocked: false } };
    patches = settle(patches, [drone("A", { status: "online", mavlink: true, battery: 70, uiUnlocked: true })], new Map(), 0);
    expect(patches.A).toEqual({ status: "offline", mavlink: false, battery: null, uiUnlocked: false });
    patches = settle(patches, [drone("A", { status: "offline", mavlink: false, battery: null, uiUnlocked: false })], new Map(), 0);
    expect(patches).toEqual({});
  });

  it("a change gives way to the store once it is old enough, even when the store never showed it", () => {
    const patches = { A: { status: "offline" as const }, B: { uiUnlocked: false } };
    const made = new Map([
      ["A", 1000],
      ["B", 5000],
    ]);
    const drones = [drone("A", { status: "online" }), drone("B", { uiUnlocked: true })];
    expect(settle(patches, drones, made, 1000 + HOLD_MS - 1)).toBe(patches);
    expect(settle(patches, drones, made, 1000 + HOLD_MS)).toEqual({ B: { uiUnlocked: false } });
    expect(settle(patches, [], made, 5000 + HOLD_MS)).toEqual({});
  });
});
