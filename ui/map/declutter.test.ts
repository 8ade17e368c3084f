import { hiddenLabels, type PlacedMarker } from "./declutter";

const m = (id: string, x: number, y: number, selected = false, labelWidth = 80): PlacedMarker => ({ id, x, y, labelWidth, selected });

describe("marker names that would overlap", () => {
  it.each([
    ["far apart: every name shows", [m("a", 0, 0), m("b", 300, 0)], []],
    ["side by side, names touching: the later one goes", [m("a", 0, 0), m("b", 60, 0)], ["b"]],
    ["the selected drone's name wins", [m("a", 0, 0), m("b", 60, 0, true)], ["a"]],
    ["a name over a neighbour's dot goes", [m("a", 0, 0), m("b", 0, 50)], ["a"]],
    ["stacked far enough apart", [m("a", 0, 0), m("b", 0, 90)], []],
    ["a narrow name fits between", [m("a", 0, 0, false, 30), m("b", 70, 0, false, 30)], []],
  ] as const)("%s", (_name, markers, want) => {
    expect([...hiddenLabels([...markers])].sort()).toEqual([...want]);
  });
});
