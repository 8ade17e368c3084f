import { act, render } from "@testing-library/react";
import { langStore } from "../i18n";
import type { DroneRecord } from "../model/types";
import { blankRecord } from "./records";

// Counts how often each row draws its status cell: one call per row drawn.
const drawn: string[] = [];
vi.mock("./parts", async (load) => {
  const real = await load<typeof import("./parts")>();
  return {
    ...real,
    StatusPill: (p: Parameters<typeof real.StatusPill>[0] & { drone: DroneRecord }) => {
      drawn.push(p.drone.id);
      return real.StatusPill(p);
    },
  };
});

const { FleetTable, rowView } = await import("./FleetTable");

const drone = (n: number, over: Partial<DroneRecord> = {}): DroneRecord => ({
  ...blankRecord(String(n).repeat(32)),
  status: "online",
  unpolled: false,
  battery: 80,
  mavlink: true,
  camera: true,
  password: true,
  sdLocked: true,
  linkQuality: 97,
  modules: ["corvel"],
  connections: [{ kind: "ethernet", address: `10.0.0.${n}`, latencyMs: 3, reachable: true }],
  ...over,
});

const facts = { builds: [], installed: {} };
const table = (ds: DroneRecord[], ages: (number | null)[] = []) => (
  <FleetTable rows={ds.map((d, i) => rowView(d, d.name, facts, false, ages[i] ?? null))} allSelected={false} someSelected={false} onSelectAll={() => undefined} empty="" />
);

describe("fleet table", () => {
  it("draws again only the rows whose shown values changed", () => {
    const ds = [1, 2, 3, 4].map((n) => drone(n));
    const { rerender } = render(table(ds));
    expect(drawn.sort()).toEqual(["11111111", "22222222", "33333333", "44444444"]);
    drawn.length = 0;
    // New records for every drone; only drone 2's battery and drone 4's status show.
    const next = [
      { ...ds[0], altitudeM: 120, lat: 50.45, lng: 30.52 },
      { ...ds[1], battery: 60 },
      { ...ds[2], headingDeg: 90 },
      { ...ds[3], status: "offline" as const, lastSeenMin: 3 },
    ];
    rerender(table(next));
    expect(drawn.sort()).toEqual(["22222222", "44444444"]);
  });

  it("an online drone with old values says how old, in the chosen language; the row follows the age", () => {
    const ds = [drone(1), drone(2), drone(3, { status: "offline", lastSeenMin: 2 })];
    const ageOf = (c: HTMLElement, id: string) => c.querySelector(`[data-drone="${id}"] [data-values-age]`)?.textContent ?? null;
    const { container, rerender } = render(table(ds, [12_400, null, 30_000]));
    expect([ageOf(container, "11111111"), ageOf(container, "22222222"), ageOf(container, "33333333")]).toEqual(["values 12 s old", null, null]);
    drawn.length = 0;
    rerender(table(ds, [12_900, null, 30_000]));
    expect(drawn).toEqual([]);
    rerender(table(ds, [13_000, null, 30_000]));
    expect(drawn).toEqual(["11111111"]);
    expect(ageOf(container, "11111111")).toBe("values 13 s old");
    act(() => langStore.set("UA"));
    rerender(table(ds, [13_000, null, 30_000]));
    expect(ageOf(container, "11111111")).toBe("дані 13 с тому");
    act(() => langStore.set("EN"));
  });
});
