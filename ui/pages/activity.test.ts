import { activityDate, activityTime } from "../lib/dates";
import type { ActivityRecord, Level } from "../model/types";
import { ageInDays, dateOfText, dayFigures, feedList, filterFeed, parseRange, parseTab, referenceDay, shownDay, type Range, type Tab } from "./activity";

// "Now" is mid-afternoon local time, so that records a few hours either side stay on their day.
const NOW = new Date(2026, 11, 15, 15, 30);
const daysAgo = (n: number, hour = 10) => new Date(2026, 11, 15 - n, hour, 5);

let seq = 0;
function rec(day: Date, over: Partial<ActivityRecord> = {}): ActivityRecord {
  return {
    id: `r${++seq}`,
    kind: "system",
    level: "ok",
    title: "Record",
    detail: "",
    tags: [],
    time: activityTime(day),
    date: activityDate(day),
    at: day.getTime(),
    ...over,
  };
}
const notice = (day: Date, read: boolean, title = "Notice") => rec(day, { kind: "system", level: read ? "info" : "warn", title, notice: true, read });

describe("age in days", () => {
  it.each([
    ["Dec 15, 2026", 0],
    ["Dec 14, 2026", 1],
    ["Dec 09, 2026", 6],
    ["Dec 08, 2026", 7],
    ["Nov 30, 2026", 15],
    ["Dec 16, 2026", -1], // a clock ahead of ours
    ["Jan 01, 2027", -17],
  ])("%s is %d days old", (text, want) => {
    expect(ageInDays(text, NOW)).toBe(want);
  });

  it("counts calendar days across a daylight-saving change", () => {
    // Local midnights around the spring change are 23 hours apart in zones that have one.
    expect(ageInDays("Mar 01, 2026", new Date(2026, 3, 1, 0, 10))).toBe(31);
    expect(ageInDays("Oct 20, 2026", new Date(2026, 10, 2, 23, 50))).toBe(13);
  });

  it.each(["—", "", "13 Aug 2026", "Aug 32, 2026", "Feb 30, 2026", "Foo 01, 2026"])("%j has no age", (text) => {
    expect(dateOfText(text)).toBeNull();
    expect(ageInDays(text, NOW)).toBeNaN();
  });
});

describe("reference day and figures", () => {
  it("is today with nothing to show", () => {
    expect(referenceDay([], NOW)).toBe("Dec 15, 2026");
    expect(dayFigures([], NOW)).toEqual({ day: "Dec 15, 2026", alerts: 0, critical: 0, notices: 0, events: 0, lastTime: null, builds: 0 });
  });

  it("is the newest record's day when there are no notices, even when that is not today", () => {
    const list = feedList([], [rec(daysAgo(2, 14), { level: "crit" }), rec(daysAgo(2, 9), { kind: "build" }), rec(daysAgo(3), { level: "warn" })]);
    expect(dayFigures(list, NOW)).toEqual({ day: "Dec 13, 2026", alerts: 1, critical: 1, notices: 1, events: 2, lastTime: "14:05", builds: 1 });
  });

  it("counts the day of the first notice, notices first", () => {
    const levels: Level[] = ["ok", "info", "warn", "crit", "ok"];
    const records = levels.map((level, i) => rec(daysAgo(0, 12 - i), { level, kind: i === 4 ? "build" : "device" }));
    const list = feedList([notice(daysAgo(0, 13), false), notice(daysAgo(1), true)], records);
    expect(list[0].notice).toBe(true);
    const f = dayFigures(list, NOW);
    // Today: the unread notice (warn) and five records; yesterday's notice does not count.
    expect(f).toEqual({ day: "Dec 15, 2026", alerts: 3, critical: 1, notices: 4, events: 6, lastTime: "13:05", builds: 1 });
  });
});

describe("feed filters", () => {
  const list = feedList(
    [notice(daysAgo(0, 13), false, "Taras invited you"), notice(daysAgo(9), true, "Old news")],
    [
      rec(daysAgo(0, 12), { kind: "battery", level: "crit", title: "Battery at 19%", detail: "Land within 6 minutes", tags: ["Alpha"] }),
      rec(daysAgo(1), { kind: "build", title: "Corvel 4.8.2 installed", tags: ["corvel"] }),
      rec(daysAgo(6), { kind: "link", level: "warn", title: "Weak link", tags: ["Bravo"] }),
      rec(daysAgo(7), { kind: "link", title: "Link restored", tags: ["BRAVO"] }),
      rec(daysAgo(40), { kind: "member", title: "ada@x.ua joined" }),
      rec(new Date(0), { title: "Undated", date: "—", time: "—", at: 0 }),
    ],
  );
  const titles = (query: string, tab: Tab, range: Range) => filterFeed(list, { query, tab, range }, NOW).shown.map((r) => r.title);

  it.each<[string, Tab, Range, string[]]>([
    ["", null, "today", ["Taras invited you", "Battery at 19%"]],
    ["", null, "week", ["Taras invited you", "Battery at 19%", "Corvel 4.8.2 installed", "Weak link"]],
    ["", null, "all", ["Taras invited you", "Old news", "Battery at 19%", "Corvel 4.8.2 installed", "Weak link", "Link restored", "ada@x.ua joined", "Undated"]],
    ["", "notifications", "all", ["Taras invited you", "Old news"]],
    ["", "link", "all", ["Weak link", "Link restored"]],
    ["", "member", "all", ["ada@x.ua joined"]],
    ["bravo", null, "all", ["Weak link", "Link restored"]], // tags, any case
    ["  LAND within ", null, "all", ["Battery at 19%"]], // detail, trimmed
    ["19% land", null, "all", ["Battery at 19%"]], // title and detail joined by a space
    ["19%land", null, "all", []],
    ["alpha", "link", "all", []],
  ])("%j, subject %s, range %s", (query, tab, range, want) => {
    expect(titles(query, tab, range)).toEqual(want);
  });

  it.each<[string, Tab, Range, { range: Range; count: number } | null]>([
    ["", null, "today", { range: "week", count: 2 }],
    // A record dated 7 days ago is outside "Last 7 days" and counted for all time.
    ["", null, "week", { range: "all", count: 4 }],
    ["", "link", "week", { range: "all", count: 1 }],
    ["", "link", "today", { range: "week", count: 1 }],
    ["", "notifications", "today", null], // Old news is 9 days old: not in the week
    ["", "notifications", "week", { range: "all", count: 1 }],
    ["restored", null, "week", { range: "all", count: 1 }],
    ["", null, "all", null],
    ["nothing like this", null, "today", null],
  ])("widening %j, subject %s, range %s", (query, tab, range, want) => {
    expect(filterFeed(list, { query, tab, range }, NOW).widen).toEqual(want);
  });
});

describe("page state", () => {
  it.each([
    ["notifications", "notifications"],
    ["build", "build"],
    ["starlink", "starlink"],
    ["all", null],
    ["", null],
    [null, null],
    ["Build", null],
    ["__proto__", null],
  ])("tab %j reads %j", (raw, want) => {
    expect(parseTab(raw)).toBe(want);
  });

  it.each([
    ["today", "today"],
    ["week", "week"],
    ["all", "all"],
    ["month", "week"],
    [7, "week"],
    [null, "week"],
  ])("range %j reads %j", (raw, want) => {
    expect(parseRange(raw)).toBe(want);
  });

  it("shows days in the page's language", () => {
    const at = new Date(2026, 7, 3, 9, 0).getTime();
    expect(shownDay(at, "—", "EN")).toBe("Aug 03, 2026");
    expect(shownDay(at, "—", "UA")).toMatch(/^03 серп\.? 2026/);
    expect(shownDay(0, "—", "UA")).toBe("—");
    expect(shownDay(NaN, "Aug 03, 2026", "EN")).toBe("Aug 03, 2026");
  });
});
