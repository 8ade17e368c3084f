import { sampleFleet } from "../model/sample";
import { searchBuilds, searchDrones } from "./search";

describe("global search", () => {
  const { drones, names } = sampleFleet();
  it.each([
    ["", 0],
    ["   ", 0],
    ["ridge", 1], // user-given name
    ["KESTREL", 0], // the generated name is hidden behind the user's name
    ["osprey", 1], // the generated name when there is no user name
    ["discovered", 8], // group; at most 8
  ])("%j finds %d", (q, n) => {
    expect(searchDrones(drones, names, q)).toHaveLength(n);
  });
  it("matches short ids in any case", () => {
    const d = drones[4];
    expect(searchDrones(drones, names, d.id.toLowerCase()).map((x) => x.uuid)).toEqual([d.uuid]);
  });
});

describe("global search by module and build", () => {
  const { drones, names } = sampleFleet();
  it("finds the drones running a module by its name", () => {
    const wendra = drones.filter((d) => d.modules.includes("wendra"));
    expect(wendra.length).toBeGreaterThan(0);
    expect(searchDrones(drones, names, "Wendra", 100).map((d) => d.uuid)).toEqual(wendra.map((d) => d.uuid));
  });
  const builds = [
    { raw: "Oct 28 2026 14:02:11 corvel-flight 4.12.0 [Corvel 4.12]", name: "Corvel 4.12", module: "corvel" },
    { raw: "wendra-nav 2.3.0", name: "wendra-nav 2.3.0", module: "wendra" },
  ];
  it.each([
    ["corvel", ["Corvel 4.12"]],
    ["WENDRA", ["wendra-nav 2.3.0"]],
    ["4.12", ["Corvel 4.12"]],
    ["flight", ["Corvel 4.12"]],
    ["  ", []],
    ["hoxley", []],
  ])("builds: %j", (q, want) => {
    expect(searchBuilds(builds, q).map((b) => b.name)).toEqual(want);
  });
});
