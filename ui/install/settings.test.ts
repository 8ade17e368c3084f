import { equalConfig, sameSettings, shareable } from "./settings";

describe("settings an install carries", () => {
  it("drops the held-back keys and their sub-keys, and nothing else", () => {
    expect(
      shareable({
        "manage.serial": "S1",
        "manage.serial.extra": "x",
        "manage.uuid": "u",
        "manage.hash": "h",
        "manage.heigh_to_turn_off_network": "0",
        "vision_gps.start_latitude": "50.1",
        "vision_gps.start_longitude": "30.2",
        "vision_gps.start_latitude_hint": "kept",
        "camera.profile": "IMX219-77",
      }),
    ).toEqual({ "manage.heigh_to_turn_off_network": "0", "vision_gps.start_latitude_hint": "kept", "camera.profile": "IMX219-77" });
  });

  it.each([
    [{ a: "1", "manage.serial": "X" }, { a: "1", "manage.serial": "Y" }, true],
    [{ a: "1" }, { a: "1", b: "2" }, false],
    [{ a: "1" }, { a: "2" }, false],
    [{}, {}, true],
  ])("%j and %j are the same: %s", (a, b, want) => {
    expect(sameSettings(a, b)).toBe(want);
  });

  it("a drone equal to two configurations shows the first one's name", () => {
    const configs = [
      { id: "1", name: "Night", settings: { a: "1" } },
      { id: "2", name: "Night copy", settings: { a: "1" } },
    ];
    expect(equalConfig(configs, { a: "1", "manage.uuid": "z" })?.name).toBe("Night");
    expect(equalConfig(configs, { a: "2" })).toBeNull();
  });
});
