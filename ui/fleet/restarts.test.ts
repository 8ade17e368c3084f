import { LINK_GRACE_MS, QUIET_WAIT_MS, RESTART_LIMIT_MS, Restarts } from "./restarts";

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
