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
const { registerFlowView } = await import("./flows");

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
  <FleetTable drones={ds} viewOf={(d) => rowView(d, d.name, facts, false, ages[ds.indexOf(d)] ?? null)} allSelected={false} someSelected={false} onSelectAll={() => undefined} empty="" />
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

  it("a shown value that is not in the record still redraws its row: the update button follows the install flow", () => {
    const pendingFacts = { builds: [{ name: "Dec 01 2026 10:12:44 corvel-fc 4.8.2", released: "2026-12-01T10:12:44.000Z" }], installed: {} };
    const ds = [drone(1), drone(2, { modules: [] })];
    const view = () => (
      <FleetTable drones={ds} viewOf={(d) => rowView(d, d.name, pendingFacts, false)} allSelected={false} someSelected={false} onSelectAll={() => undefined} empty="" />
    );
    const { container, rerender } = render(view());
    const button = () => container.querySelector<HTMLButtonElement>('[data-drone="11111111"] .update-tag');
    expect(button()?.disabled).toBe(true);
    expect(container.querySelector('[data-drone="22222222"] .update-tag')).toBeNull();
    drawn.length = 0;
    registerFlowView("build", () => null);
    rerender(view());
    expect(button()?.disabled).toBe(false);
    expect(drawn).toEqual(["11111111"]);
  });
});

describe("fleet table with many drones", { timeout: 20_000 }, () => {
  // jsdom lays nothing out: the page scrolls by setting scrollY and telling of it, as a browser does.
  let scrollY = 0;
  const scroll = (y: number) => {
    scrollY = y;
    window.dispatchEvent(new Event("scroll"));
  };
  beforeEach(() => {
    scrollY = 0;
    Object.defineProperty(window, "scrollY", { configurable: true, get: () => scrollY });
    window.scrollTo = ((o: ScrollToOptions) => scroll(o.top ?? 0)) as typeof window.scrollTo;
    Object.defineProperty(document.documentElement, "scrollHeight", { configurable: true, get: () => 400 * 64 });
  });

  const fleet = Array.from({ length: 300 }, (_, i) => drone(i + 1, { id: `d${i + 1}`, name: `Drone ${i + 1}` }));
  const ids = (c: HTMLElement) => [...c.querySelectorAll<HTMLElement>(".fleet-row")].map((r) => r.dataset.drone!);
  const big = (ds: DroneRecord[], selected: Set<string> = new Set(), focus: string | null = null) => (
    <FleetTable
      drones={ds}
      viewOf={(d) => rowView(d, d.name, facts, selected.has(d.id))}
      focus={focus}
      allSelected={selected.size === ds.length}
      someSelected={selected.size > 0}
      onSelectAll={() => undefined}
      empty=""
    />
  );

  it("draws only the rows in and near the window, and the rest as it scrolls", async () => {
    const { container } = render(big(fleet));
    const first = ids(container);
    expect(first[0]).toBe("d1");
    expect(first.length).toBeGreaterThan(10);
    expect(first.length).toBeLessThan(40);
    expect(container.querySelector("table")?.getAttribute("aria-rowcount")).toBe("301");
    await act(async () => scroll(200 * 64));
    const later = ids(container);
    expect(later).toContain("d201");
    expect(later).not.toContain("d1");
    expect(container.querySelector('[data-drone="d201"]')?.getAttribute("aria-rowindex")).toBe("202");
  });

  it("rows not drawn keep their selection: scrolled to, they show it ticked", async () => {
    const selected = new Set(fleet.map((d) => d.id));
    const { container } = render(big(fleet, selected));
    expect(container.querySelector<HTMLInputElement>('thead input[type="checkbox"]')?.checked).toBe(true);
    expect(container.querySelector('[data-drone="d250"]')).toBeNull();
    await act(async () => scroll(249 * 64));
    expect(container.querySelector<HTMLInputElement>('[data-drone="d250"] input[type="checkbox"]')?.checked).toBe(true);
  });

  it("a drone opened elsewhere is scrolled to and drawn", async () => {
    const { container, rerender } = render(big(fleet));
    expect(container.querySelector('[data-drone="d220"]')).toBeNull();
    await act(async () => {
      rerender(big(fleet, new Set(), "d220"));
      // The scroll settles over a few frames.
      await new Promise((r) => setTimeout(r, 200));
    });
    expect(container.querySelector('[data-drone="d220"]')).not.toBeNull();
    expect(scrollY).toBeGreaterThan(180 * 64);
  });

  it("a change to a row off screen draws nothing now and shows once the row is scrolled to", async () => {
    const { container, rerender } = render(big(fleet));
    drawn.length = 0;
    const next = fleet.map((d) => (d.id === "d200" ? { ...d, status: "offline" as const, lastSeenMin: 4 } : d));
    rerender(big(next));
    expect(drawn).toEqual([]);
    await act(async () => scroll(199 * 64));
    expect(container.querySelector('[data-drone="d200"] .pill')?.textContent).toBe("Offline");
    expect(container.querySelector('[data-drone="d201"] .pill')?.textContent).toBe("Online");
  });
});
