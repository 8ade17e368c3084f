import type { DroneRecord } from "../model/types";
import { oldValuesAge, POLL_MS } from "./age";

type Facts = Pick<DroneRecord, "status" | "unpolled" | "restarting" | "shutDown" | "locked">;
const online: Facts = { status: "online", unpolled: false };
const NOW = 1_000_000;

describe("the age of a drone's values", () => {
  it.each<[string, Facts, number | null, number | null]>([
    ["just read", online, NOW, null],
    ["one cycle old", online, NOW - POLL_MS, null],
    ["exactly two cycles old", online, NOW - 2 * POLL_MS, null],
    ["just over two cycles", online, NOW - 2 * POLL_MS - 1, 2 * POLL_MS + 1],
    ["twelve seconds old", online, NOW - 12_000, 12_000],
    ["never read during this run", online, null, null],
    ["never polled", { ...online, unpolled: true }, NOW - 60_000, null],
    ["restarting", { ...online, restarting: true }, NOW - 60_000, null],
    ["shut down from the page", { ...online, shutDown: true }, NOW - 60_000, null],
    ["locked behind a password", { ...online, locked: true }, NOW - 60_000, null],
    ["offline", { status: "offline", unpolled: false }, NOW - 60_000, null],
  ])("%s", (_name, facts, readAt, want) => {
    expect(oldValuesAge(facts, readAt, NOW)).toBe(want);
  });
});
