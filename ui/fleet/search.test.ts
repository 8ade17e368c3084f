import { sampleFleet } from "../model/sample";
import { searchDrones } from "./search";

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
