import { addFix, distanceM, groundSpeed, TRACK_GAP_MS, type Fix } from "./motion";

const M_PER_DEG_LAT = 111_195; // on the sphere the distances are measured on

/** A fix `metres` north and `east` metres east of 50.45, 30.52 at second `s`. */
const at = (s: number, north: number, east = 0, predicted = false): Fix => ({
  lat: 50.45 + north / M_PER_DEG_LAT,
  lng: 30.52 + east / (M_PER_DEG_LAT * Math.cos((50.45 * Math.PI) / 180)),
  at: s * 1000,
  predicted,
});

const track = (fixes: Fix[]) => fixes.reduce<Fix[]>((t, f) => addFix(t, f), []);

describe("ground speed from successive positions", () => {
  it("measures distances on the sphere", () => {
    expect(distanceM(at(0, 0), at(0, 1000))).toBeCloseTo(1000, 0);
    expect(distanceM(at(0, 0), at(0, 0, 1000))).toBeCloseTo(1000, 0);
  });

  it.each([
    ["one fix tells nothing", [at(0, 0)], null],
    ["two fixes too close in time", [at(0, 0), at(1, 5)], null],
    ["standing still", [at(0, 0), at(2.5, 0), at(5, 0)], 0],
    ["6 m/s north", [at(0, 0), at(2.5, 15), at(5, 30)], 6],
    ["9 m/s east, answers unevenly spaced", [at(0, 0, 0), at(2.4, 0, 21.6), at(5.3, 0, 47.7)], 9],
    ["the older fixes leave: only the last 12 s count", [at(0, 0), at(2, 500), at(20, 500), at(22.5, 510), at(25, 520)], 4],
    ["a long silence starts over", [at(0, 0), at(2.5, 10), at(2.5 + TRACK_GAP_MS / 1000 + 1, 900)], null],
    ["a prediction after a satellite fix starts over", [at(0, 0), at(2.5, 10), at(5, 300, 0, true)], null],
    ["a forced poll right after the timed one is left out", [at(0, 0), at(2.5, 20), at(2.6, 20.8), at(5, 40)], 8],
  ] as const)("%s", (_name, fixes, want) => {
    const speed = groundSpeed(track([...fixes]));
    if (want === null) expect(speed).toBeNull();
    else expect(speed).toBeCloseTo(want, 1);
  });

  it("a circle flown at 5 m/s reads within 1 % of it", () => {
    const r = 150;
    const fixes: Fix[] = [];
    for (let s = 0; s <= 30; s += 2.5) {
      const a = (5 * s) / r;
      fixes.push(at(s, r * Math.sin(a), r * Math.cos(a)));
    }
    expect(Math.abs(groundSpeed(track(fixes))! - 5) / 5).toBeLessThan(0.01);
  });
});
