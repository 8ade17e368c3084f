import { changeList, planWrites, toWrite } from "./changes";

describe("change list", () => {
  it("lists the keys whose value differs, in the editor's order, then the others by name", () => {
    const current = { "zoom.middle": "1.75", "camera.profile": "IMX219-77", "video.label": "Main", "manage.serial": "SN" };
    const next = { "video.label": "Rear", "zoom.middle": "2.0", "camera.profile": "IMX219-77", "b.extra": "1", "manage.serial": "OTHER" };
    expect(changeList(current, next)).toEqual([
      { key: "zoom.middle", current: "1.75", next: "2.0" },
      { key: "b.extra", current: null, next: "1" },
      { key: "video.label", current: "Main", next: "Rear" },
    ]);
  });

  it("keeps an empty value apart from a missing one", () => {
    expect(changeList({ "wifi.ssid": "" }, { "wifi.ssid": "" })).toEqual([]);
    expect(changeList({}, { "wifi.ssid": "" })).toEqual([{ key: "wifi.ssid", current: null, next: "" }]);
  });

  it("plans each receiver: its changes, same, or unread", () => {
    const next = { "zoom.middle": "2.0" };
    const currents: Record<string, Record<string, string> | null> = { a: { "zoom.middle": "1.75" }, b: { "zoom.middle": "2.0", x: "1" }, c: null };
    const plans = planWrites(["a", "b", "c"], (r) => currents[r], next);
    expect(plans.map((p) => p.kind)).toEqual(["changes", "same", "unread"]);
    expect(plans[0].kind === "changes" && plans[0].changes).toEqual([{ key: "zoom.middle", current: "1.75", next: "2.0" }]);
    expect(toWrite(plans)).toEqual(["a", "c"]);
  });
});
