import type { DroneRecord } from "../model/types";
import { lookup } from "../i18n";
import { oldValuesAge, POLL_MS, valuesAgeText } from "./age";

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

describe("the words for it", () => {
  it.each<[number, string, string]>([
    [5_001, "values 5 s old", "дані 5 с тому"],
    [12_999, "values 12 s old", "дані 12 с тому"],
    [59_999, "values 59 s old", "дані 59 с тому"],
    [60_000, "values 1 min old", "дані 1 хв тому"],
    [3_599_999, "values 59 min old", "дані 59 хв тому"],
    [2 * 3_600_000, "values 2 h old", "дані 2 год тому"],
  ])("%d ms", (ms, en, uk) => {
    expect(valuesAgeText((k, v) => lookup("EN", k, v), ms)).toBe(en);
    expect(valuesAgeText((k, v) => lookup("UA", k, v), ms)).toBe(uk);
  });
});
