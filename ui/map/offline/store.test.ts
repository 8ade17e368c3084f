import { afterEach, describe, expect, it } from "vitest";
import { resetBridge } from "../../lib/bridge";
import type { SavedArea, SavedAreaList } from "../../lib/contract";
import { discardUnfinished, offlineAreas, refreshAreas } from "./store";

const area = (id: string): SavedArea => ({
  id,
  name: id,
  bounds: [30, 50, 31, 51],
  min_zoom: 0,
  max_zoom: 14,
  imagery_max_zoom: 14,
  created: "2026-12-14T10:00:00Z",
  bytes: 1,
  stored: 1,
  planned: 2,
} as SavedArea);

/** A backend whose answers the test releases one by one, in any order. */
function heldBackend() {
  const held: { cmd: string; answer: (v: unknown) => void }[] = [];
  resetBridge({
    kind: "headless",
    invoke: <T,>(cmd: string) => new Promise<T>((answer) => held.push({ cmd, answer: answer as (v: unknown) => void })),
  });
  const take = (cmd: string) => {
    const i = held.findIndex((h) => h.cmd === cmd);
    if (i < 0) throw new Error(`no ${cmd} asked; asked: ${held.map((h) => h.cmd).join(", ")}`);
    return held.splice(i, 1)[0];
  };
  return { take };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const list = (unfinished: string[]): SavedAreaList => ({ areas: [], unfinished: unfinished.map(area) });
const shown = () => offlineAreas.get().unfinished.map((a) => a.id);

afterEach(() => resetBridge());

describe("the list of unfinished saves", () => {
  it("never shows a save again once it is being thrown away, whatever order the answers come in", async () => {
    const backend = heldBackend();
    const first = refreshAreas();
    await flush();
    backend.take("offline_areas").answer(list(["a", "b"]));
    await first;
    expect(shown()).toEqual(["a", "b"]);

    // A list asked for before the discard, answered while the discard is still running.
    const stale = refreshAreas();
    await flush();
    const staleAnswer = backend.take("offline_areas");
    const discarded = discardUnfinished("a");
    await flush();
    expect(shown()).toEqual(["b"]);
    staleAnswer.answer(list(["a", "b"]));
    await stale;
    expect(shown()).toEqual(["b"]);

    backend.take("offline_cancel").answer(null);
    await flush();
    const earlier = backend.take("offline_areas");
    // A list answering after a newer one was asked for is dropped.
    const newer = refreshAreas();
    await flush();
    backend.take("offline_areas").answer(list(["b"]));
    earlier.answer(list(["a", "b"]));
    await Promise.all([discarded, newer]);
    expect(shown()).toEqual(["b"]);
  });
});
