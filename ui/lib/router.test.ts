import { parseHash } from "./router";

describe("router", () => {
  it.each([
    ["", "/", ""],
    ["#/overview?drone=7", "/overview", "7"],
    ["#overview/", "/overview", ""],
    ["#/activity?tab=notifications", "/activity", ""],
  ])("parses %s", (hash, path, drone) => {
    const l = parseHash(hash);
    expect(l.path).toBe(path);
    expect(l.query.get("drone") ?? "").toBe(drone);
  });
});
