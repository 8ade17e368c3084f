import { normaliseHost } from "./host";

describe("host check", () => {
  it.each([
    ["drone-7.example.net", "drone-7.example.net"],
    ["  Drone-7.Example.NET.  ", "drone-7.example.net"],
    ["10.66.0.10", "10.66.0.10"],
    ["0x0a.1", "10.0.0.1"], // IPv4 number forms, as the backend reads them
    ["http://10.66.0.10:5050/hkey", "10.66.0.10"],
    ["https://pub.norvale.example/", "pub.norvale.example"],
    ["[fe80::1]", "fe80::1"],
    ["http://[2001:db8::1]:8080", "2001:db8::1"],
    ["дрон.укр", "xn--d1asch.xn--j1amh"],
    ["", null],
    ["   ", null],
    ["not a host!", null],
    ["-bad.example", null],
    ["bad-.example", null],
    ["a..b", null],
    ["ftp://drone.example", null],
    ["http://user:pw@drone.example", null],
    ["http://user@drone.example", null],
    ["x".repeat(64) + ".example", null],
    ["under_score.example", null],
  ])("%j → %j", (text, want) => {
    expect(normaliseHost(text)).toBe(want);
  });
});
