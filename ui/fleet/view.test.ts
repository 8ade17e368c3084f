import type { Connection } from "../model/types";
import { chipAddress, chipTooltip, droneSubline, expiryHours, reading, removableFromRow, settingsRead, signedReading } from "./view";

describe("drone sub-line", () => {
  const d = (over: object) => ({ board: "", modules: [] as string[], status: "online" as const, unpolled: false, ...over });
  it.each([
    ["installed build and board", { board: "CORVEL-X6" }, "Dec 01 2026 10:12:44 corvel-fc 4.8.2", { text: "corvel-fc 4.8.2 · X6" }],
    ["the same in another case: once", { board: "corvel-Thermal denoiser" }, "corvel-fc 4.7.9 [Thermal Denoiser]", { text: "Thermal Denoiser" }],
    ["board only, prefix in any case removed", { board: "Corvel-X4" }, undefined, { text: "X4" }],
    ["build only", {}, "2026-12-13 wendra-nav v2.3.1", { text: "wendra-nav v2.3.1" }],
    ["nothing, modules known", { modules: ["corvel"], unpolled: true }, undefined, { text: "—" }],
    ["nothing, polled", {}, undefined, { text: "—" }],
    ["nothing, offline", { unpolled: true, status: "offline" }, undefined, { text: "—" }],
    ["nothing yet", { unpolled: true }, undefined, { key: "discovering" }],
  ])("%s", (_name, over, build, want) => {
    expect(droneSubline(d(over), build)).toEqual(want);
  });
});

describe("connection chips", () => {
  const c = (over: Partial<Connection>): Connection => ({ kind: "wifi", address: "10.77.2.10", latencyMs: 4, reachable: true, ...over });
  it.each([
    [c({}), "10.77.2.10"],
    [c({ kind: "public", address: "d7.example.ne" }), "d7.example.ne"], // 13 characters stay
    [c({ kind: "public", address: "alpha.pub.norvale.example" }), "alpha.pub...."],
    [c({ kind: "ethernet", address: "fd00:1234:5678::10" }), "fd00:1234:5678::10"], // only public ones are cut
  ])("%# shows %s", (conn, text) => {
    expect(chipAddress(conn)).toBe(text);
  });
  it.each([
    [c({ iface: "wlan0" }), "Wi-Fi · wlan0 · 10.77.2.10"],
    [c({ reachable: false }), "Wi-Fi · 10.77.2.10 · (Offline)"],
  ])("tooltip %#", (conn, text) => {
    expect(chipTooltip(conn, "Wi-Fi", "Offline")).toBe(text);
  });
});

describe("values", () => {
  it.each([
    [142, 2],
    [29, 0],
    [90, 2],
    [null, null],
  ])("%j minutes left reads %j h", (min, h) => {
    expect(expiryHours(min)).toBe(h);
  });
  it.each([
    [1.2, "+1.2", "1.2"],
    [-0.4, "-0.4", "-0.4"],
    [0, "0", "0"],
    [-0.01, "0", "0"],
    [120.56, "+120.6", "120.6"],
    [null, "—", "—"],
  ])("%j reads %s signed, %s plain", (v, signed, plain) => {
    expect(signedReading(v)).toBe(signed);
    expect(reading(v)).toBe(plain);
  });
  it.each([
    [{ status: "offline", connections: [c0("ethernet")] }, true],
    [{ status: "online", connections: [c0("public")] }, true],
    [{ status: "online", connections: [c0("ethernet"), c0("public")] }, false],
  ] as const)("removable from its row %#", (d, want) => {
    expect(removableFromRow({ ...d, connections: [...d.connections] })).toBe(want);
  });
  it.each([
    [{ config: "f", configValues: { a: "1" } }, true],
    [{ config: "f", configValues: {} }, false],
    [{ configValues: { a: "1" } }, false],
  ])("settings read %#", (d, want) => {
    expect(settingsRead(d)).toBe(want);
  });
});

function c0(kind: Connection["kind"]): Connection {
  return { kind, address: "x", latencyMs: 1, reachable: true };
}
