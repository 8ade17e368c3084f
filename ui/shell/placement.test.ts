import { placeMenu, placeSelect, selectNaturalHeight } from "./placement";

const rect = (top: number, height = 38, left = 100, width = 200) => ({ top, bottom: top + height, left, right: left + width, width });

describe("select list", () => {
  it.each([
    [1, 42],
    [3, 110],
    [7, 246],
    [8, 260],
    [12, 260],
  ])("%d options → natural height %d", (n, h) => {
    expect(selectNaturalHeight(n)).toBe(h);
  });

  it.each([
    // trigger top, viewport height, options, up, max height
    [100, 900, 12, false, 900 - 138 - 10], // plenty of room below
    [800, 900, 12, true, 790], // 12 options near the bottom open upward
    [700, 900, 3, false, 160], // room below (152) ≥ natural 110: stays down, max at least 160
    [720, 900, 12, true, 710],
    [60, 200, 12, false, 160], // little room either way, more below
    [120, 220, 12, true, 160], // more room above than below
    [400, 900, 12, false, 452],
  ])("trigger at %d in %d with %d options", (top, vh, n, up, max) => {
    const p = placeSelect(rect(top), vh, n);
    expect(p.up).toBe(up);
    expect(p.maxHeight).toBe(max);
  });
});

describe("row menu", () => {
  const vp = { width: 1000, height: 800 };
  const menu = { width: 220, height: 200 };
  it.each([
    ["below, right-aligned", rect(100, 36, 500, 36), { top: 140, left: 316 }],
    ["kept inside on the left", rect(100, 36, 0, 36), { top: 140, left: 10 }],
    ["above when no room below", rect(700, 36, 500, 36), { top: 496, left: 316 }],
    ["pinned when it fits neither way", rect(150, 36, 500, 36), undefined],
  ])("%s", (_n, trig, want) => {
    const small = { width: 1000, height: want ? 800 : 380 };
    const p = placeMenu(trig, menu, want ? vp : small);
    if (want) expect(p).toEqual(want);
    else expect(p.top).toBe(380 - 10 - 200);
  });
  it("keeps 10 px from the right edge", () => {
    expect(placeMenu(rect(10, 36, 990, 200), menu, vp).left).toBe(1000 - 10 - 220);
  });
});
