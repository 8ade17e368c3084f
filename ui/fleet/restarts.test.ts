import { LINK_GRACE_MS, QUIET_WAIT_MS, RESTART_LIMIT_MS, Restarts, ShutDowns } from "./restarts";

type Step = ["mark", number, number] | ["silence"] | ["answer", number];

describe("restarts", () => {
  it.each<[string, Step[], number, { restarting: boolean; heldLink: number | null }]>([
    ["never asked", [], 0, { restarting: false, heldLink: null }],
    ["asked: restarting, with the link it had", [["mark", 0, 88]], 1_000, { restarting: true, heldLink: 88 }],
    ["an answer before it went quiet does not end it", [["mark", 0, 88], ["answer", 2_000]], 3_000, { restarting: true, heldLink: 88 }],
    ["quiet, then an answer: back, link still held", [["mark", 0, 88], ["silence"], ["answer", 20_000]], 21_000, { restarting: false, heldLink: 88 }],
    ["the hold ends after the grace", [["mark", 0, 88], ["silence"], ["answer", 20_000]], 20_000 + LINK_GRACE_MS, { restarting: false, heldLink: null }],
    ["never seen quiet: answering long after the ask ends it", [["mark", 0, 88], ["answer", QUIET_WAIT_MS]], QUIET_WAIT_MS + 1, { restarting: false, heldLink: 88 }],
    ["a drone that never comes back is forgotten", [["mark", 0, 88], ["silence"]], RESTART_LIMIT_MS, { restarting: false, heldLink: null }],
    ["asked again while restarting keeps the link from before the first", [["mark", 0, 88], ["silence"], ["mark", 5_000, 30]], 6_000, { restarting: true, heldLink: 88 }],
  ])("%s", (_name, steps, now, want) => {
    const r = new Restarts();
    for (const s of steps) {
      if (s[0] === "mark") r.mark("d", s[1], s[2]);
      else if (s[0] === "silence") r.silence("d");
      else r.answer("d", s[1]);
    }
    expect(r.view("d", now)).toEqual(want);
  });
});

describe("drones shut down from the page", () => {
  type Move = ["mark", number] | ["silence"] | ["answer", number] | ["forget"];
  it.each<[string, Move[], boolean]>([
    ["never asked", [], false],
    ["asked", [["mark", 0]], true],
    ["answers before it went quiet: still shutting down", [["mark", 0], ["answer", 2_000]], true],
    ["quiet: stays shut down", [["mark", 0], ["silence"]], true],
    ["quiet, then answering: powered on again", [["mark", 0], ["silence"], ["answer", 600_000]], false],
    ["never went quiet: answering long after the ask ends it", [["mark", 0], ["answer", QUIET_WAIT_MS]], false],
    ["a silence before the ask does not count", [["silence"], ["mark", 0], ["answer", 1_000]], true],
    ["forgotten", [["mark", 0], ["forget"]], false],
  ])("%s", (_name, moves, want) => {
    const s = new ShutDowns();
    for (const m of moves) {
      if (m[0] === "mark") s.mark("d", m[1]);
      else if (m[0] === "silence") s.silence("d");
      else if (m[0] === "answer") s.answer("d", m[1]);
      else s.forget("d");
    }
    expect(s.has("d")).toBe(want);
  });
});
