import type { ModuleId } from "../model/types";
import { assign, openingSwitches, primaryOf, toggle, updateSections, type Switches, type UpdateTarget } from "./update";

const d = (id: string, modules: string[], pending: ModuleId[] = []): UpdateTarget => ({ id, modules, pending });
const sw = (...on: ModuleId[]): Switches => ({ on });

describe("update mode", () => {
  it("has a section per updatable module that a target runs, corvel first", () => {
    expect(updateSections([d("A", ["wendra", "hoxley"]), d("B", ["corvel"])])).toEqual(["corvel", "wendra"]);
    expect(updateSections([d("A", ["wendra"])])).toEqual(["wendra"]);
    expect(updateSections([d("A", ["ludrin"])])).toEqual([]);
  });

  it("opens with the modules that have a pending update on, corvel the primary", () => {
    const targets = [d("A", ["corvel", "wendra"], ["wendra"]), d("B", ["corvel"], ["corvel"])];
    const s = openingSwitches(["corvel", "wendra"], targets);
    expect(new Set(s.on)).toEqual(new Set(["corvel", "wendra"]));
    expect(primaryOf(s)).toBe("corvel");
    expect(primaryOf(openingSwitches(["corvel", "wendra"], [d("A", ["corvel", "wendra"], ["wendra"])]))).toBe("wendra");
    expect(openingSwitches(["corvel", "wendra"], [d("A", ["corvel", "wendra"])]).on).toEqual(["corvel"]);
  });

  it("switching a module on makes it the primary; the last one on stays on", () => {
    expect(toggle(sw("corvel"), "wendra")).toEqual(sw("corvel", "wendra"));
    expect(primaryOf(toggle(sw("corvel"), "wendra"))).toBe("wendra");
    expect(toggle(sw("corvel", "wendra"), "corvel")).toEqual(sw("wendra"));
    expect(toggle(sw("wendra"), "wendra")).toEqual(sw("wendra"));
  });

  const both: ModuleId[] = ["corvel", "wendra"];
  it.each<[string, Switches, UpdateTarget[], ModuleId[], Partial<Record<ModuleId, string[]>>]>([
    ["one module on takes every drone", sw("wendra"), [d("A", ["corvel"], ["corvel"]), d("B", ["corvel", "wendra"])], ["wendra"], { wendra: ["A", "B"] }],
    [
      "each drone goes to the first module with a pending update, primary first",
      sw("corvel", "wendra"),
      [d("A", ["corvel", "wendra"], ["corvel", "wendra"]), d("B", ["corvel", "wendra"], ["corvel"]), d("C", ["corvel"], ["corvel"])],
      ["corvel", "wendra"],
      { wendra: ["A"], corvel: ["B", "C"] },
    ],
    [
      "without a pending update, the first on module it runs",
      sw("wendra", "corvel"),
      [d("A", ["wendra"]), d("B", ["corvel", "wendra"], ["wendra"]), d("C", ["corvel"], [])],
      ["wendra", "corvel"],
      { corvel: ["C"], wendra: ["A", "B"] },
    ],
    [
      "running neither goes to the primary",
      sw("corvel", "wendra"),
      [d("A", ["hoxley"]), d("B", ["corvel"], ["corvel"])],
      ["corvel", "wendra"],
      { corvel: ["B"], wendra: ["A"] },
    ],
    [
      "a primary without drones switches every other module off",
      sw("wendra", "corvel"),
      [d("A", ["wendra"], ["wendra"]), d("B", ["wendra"], ["wendra"])],
      ["corvel"],
      { corvel: ["A", "B"] },
    ],
    [
      "another module without drones is switched off",
      sw("wendra", "corvel"),
      [d("A", ["corvel", "wendra"], ["corvel"]), d("B", ["corvel"], ["corvel"])],
      ["corvel"],
      { corvel: ["A", "B"] },
    ],
    ["no drones at all leaves the primary alone", sw("corvel", "wendra"), [], ["wendra"], { wendra: [] }],
  ])("%s", (_, switches, targets, on, drones) => {
    const a = assign(both, switches, targets);
    expect(new Set(a.switches.on)).toEqual(new Set(on));
    expect(a.drones).toEqual(drones);
  });

  it("ignores switches of modules without a section", () => {
    expect(assign(["corvel"], sw("wendra", "corvel"), [d("A", ["corvel"])]).drones).toEqual({ corvel: ["A"] });
  });
});
