import { bellAlerts } from "./alerts";
import { activityDate } from "../lib/dates";
import type { ActivityRecord } from "../model/types";

describe("bell alerts", () => {
  const now = new Date(2026, 11, 15, 12, 0);
  const today = activityDate(now);
  const rec = (id: string, level: ActivityRecord["level"], date = today, notice = false): ActivityRecord => ({
    id, kind: "device", level, title: id, detail: "", tags: [], time: "10:00", date, notice, at: 0,
  });
  const list = [rec("i", "info"), rec("ok", "ok"), rec("c", "crit"), rec("w", "warn"), rec("old", "crit", "Dec 14, 2026"), rec("n", "crit", today, true)];
  it.each([
    ["all", ["c", "w", "i"]],
    ["critical", ["c"]],
    ["none", []],
  ] as const)("%s", (level, ids) => {
    expect(bellAlerts(list, level, now).map((a) => a.id)).toEqual(ids);
  });
  it("shows at most 8", () => {
    const many = Array.from({ length: 12 }, (_, i) => rec(`w${i}`, "warn"));
    expect(bellAlerts(many, "all", now)).toHaveLength(8);
  });
});
