import type { OperationName } from "../lib/contract";
import { lookup } from "../i18n";
import { canConfirm, flipTick, isTicked, lifetimeMinutes, reports, rowState, startsTicked, tickAll, ttlArgument, warningsAbove, type DroneOutcome } from "./operations";

type Facts = Parameters<typeof rowState>[1];
const drone = (p: Partial<Facts> = {}): Facts => ({
  status: "online",
  password: false,
  uiUnlocked: true,
  sdLocked: false,
  pubAddr: null,
  modules: ["corvel"],
  ...p,
});
const t = (key: Parameters<typeof lookup>[1], vars?: Record<string, string | number>) => lookup("EN", key, vars);

describe("row states, first match wins", () => {
  it.each<[string, OperationName, Partial<Facts>, string | null, boolean?]>([
    ["unlock without a password", "passwordUnlock", { password: false, status: "offline" }, "No password set"],
    ["unlock when already unlocked", "passwordUnlock", { password: true, uiUnlocked: true }, "Already unlocked"],
    ["unlock a locked drone", "passwordUnlock", { password: true, uiUnlocked: false }, null],
    ["unlock a locked offline drone", "passwordUnlock", { password: true, uiUnlocked: false, status: "offline" }, "Offline"],
    ["public address without corvel beats locked", "pubOpen", { modules: ["wendra"], password: true, uiUnlocked: false }, "No Corvel on this drone", true],
    ["closing without corvel is no corvel matter", "pubClose", { modules: [], pubAddr: "x.example" }, null],
    ["set password while locked out", "passwordSet", { password: true, uiUnlocked: false }, "Locked", true],
    ["remove password while locked out", "passwordClear", { password: true, uiUnlocked: false }, "Locked", true],
    ["open address while locked out, offline too", "pubOpen", { password: true, uiUnlocked: false, status: "offline" }, "Locked", true],
    ["close address while locked out", "pubClose", { password: true, uiUnlocked: false, pubAddr: "x.example" }, "Locked", true],
    ["SD lock ignores the password", "sdLock", { password: true, uiUnlocked: false }, null],
    ["offline beats already so", "sdLock", { status: "offline", sdLocked: true }, "Offline"],
    ["SD already locked", "sdLock", { sdLocked: true }, "Already so"],
    ["SD already unlocked", "sdUnlock", { sdLocked: false }, "Already so"],
    ["address already open", "pubOpen", { pubAddr: "x.example" }, "Already so"],
    ["no address to close", "pubClose", { pubAddr: null }, "Already so"],
    ["no password to remove", "passwordClear", { password: false }, "Already so"],
    ["set password is never already so", "passwordSet", { password: true, uiUnlocked: true }, null],
    ["reboot is never already so", "reboot", {}, null],
    ["shutdown of an offline drone", "shutdown", { status: "offline" }, "Offline"],
  ])("%s", (_, op, facts, text, warn) => {
    const s = rowState(op, drone(facts));
    expect(s ? t(s.text) : null).toBe(text);
    if (s) expect(s.warn).toBe(warn ?? false);
  });
});

describe("warnings above the list", () => {
  it("counts locked drones and names missing corvel for a public address", () => {
    const list = [drone({ modules: [] }), drone({ password: true, uiUnlocked: false }), drone({ password: true, uiUnlocked: false })];
    expect(warningsAbove("pubOpen", list, 0)).toEqual({ noCorvel: true, locked: 2, pubDanger: false });
    expect(warningsAbove("pubOpen", list, 1).pubDanger).toBe(true);
    expect(warningsAbove("sdLock", list, 3)).toEqual({ noCorvel: false, locked: 0, pubDanger: false });
  });
});

describe("confirm button", () => {
  it.each<[OperationName, number, string, boolean, boolean]>([
    ["reboot", 1, "", false, true],
    ["reboot", 0, "", false, false],
    ["reboot", 2, "", true, false],
    ["passwordSet", 1, "", false, false],
    ["passwordSet", 1, "   ", false, false],
    ["passwordSet", 1, " x ", false, true],
    ["passwordUnlock", 1, "\t", false, false],
    ["passwordUnlock", 1, "hunter2", false, true],
    ["passwordUnlock", 0, "hunter2", false, false],
    ["passwordClear", 1, "", false, true],
  ])("%s with %i ticked and password %j, running %s → %s", (op, ticked, pw, running, want) => {
    expect(canConfirm(op, ticked, pw, running)).toBe(want);
  });
});

describe("public address lifetime", () => {
  it.each<[boolean, string, number, number | null]>([
    [false, "60", 0, null],
    [false, "", 0, null],
    [true, "", 60, 60],
    [true, "  ", 60, 60],
    [true, "abc", 60, 60],
    [true, "5", 5, 5],
    [true, "90", 90, 90],
    [true, "1440", 1440, 1440],
    [true, "2000", 1440, 1440],
    [true, "1", 5, 5],
    [true, "12.4", 12, 12],
  ])("auto-off %s, field %j → %i minutes, ttlMin %j", (on, field, minutes, ttl) => {
    expect(lifetimeMinutes(on, field)).toBe(minutes);
    expect(ttlArgument("pubOpen", minutes)).toBe(ttl);
  });

  it("is never sent for other operations", () => {
    expect(ttlArgument("pubClose", 60)).toBeNull();
    expect(ttlArgument("reboot", 60)).toBeNull();
  });
});

describe("result messages", () => {
  const r = (id: string, kind: "done" | "needs_password" | "failed", text = ""): DroneOutcome => ({
    id,
    name: id.toLowerCase(),
    outcome: kind === "failed" ? { kind, text } : { kind },
  });

  it("successes, then password refusals, then failures, each with its level and detail", () => {
    const out = reports("passwordClear", [r("A", "failed", "timed out"), r("B", "done"), r("C", "needs_password"), r("D", "done"), r("E", "failed", "refused")], { t, sentPassword: false });
    expect(out).toEqual([
      { text: "Password removed from b, d", level: "warn", detail: "Remove password", ids: ["B", "D"] },
      { text: "c needs a password before this", level: "warn", detail: "Remove password", ids: ["C"] },
      { text: "No answer from a, e", level: "crit", detail: "timed out", ids: ["A", "E"] },
    ]);
  });

  it.each<[OperationName, string, string]>([
    ["passwordSet", "Password set on a", "ok"],
    ["passwordUnlock", "Unlocked a", "ok"],
    ["pubOpen", "Public address opened for a", "ok"],
    ["pubClose", "Public address closed on a", "ok"],
    ["sdLock", "SD card locked on a, rebooting", "warn"],
    ["sdUnlock", "SD card unlocked on a, rebooting", "ok"],
    ["reboot", "Reboot requested on a", "ok"],
    ["shutdown", "Shutdown requested on a", "warn"],
  ])("%s: %j at level %s", (op, text, level) => {
    const [done] = reports(op, [r("A", "done")], { t, sentPassword: op.startsWith("password") });
    expect(done.text).toBe(text);
    expect(done.level).toBe(level);
    expect(done.detail).toBe(op.startsWith("password") ? "New password" : t(`op${op[0].toUpperCase()}${op.slice(1)}` as "opReboot"));
  });

  it("a wrong password on unlock reads as not accepted", () => {
    expect(reports("passwordUnlock", [r("A", "needs_password")], { t, sentPassword: true })).toEqual([
      { text: "a did not accept that password", level: "warn", detail: "Unlock with password", ids: ["A"] },
    ]);
  });

  it("nothing to report for nothing run", () => {
    expect(reports("reboot", [], { t, sentPassword: false })).toEqual([]);
  });
});

describe("what starts ticked", () => {
  const ALL: OperationName[] = ["passwordSet", "passwordUnlock", "passwordClear", "pubOpen", "pubClose", "sdLock", "sdUnlock", "reboot", "shutdown"];
  it.each(ALL)("%s on the drones the operator chose: every eligible one", (op) => {
    expect(startsTicked(op, false)).toBe(true);
    expect(startsTicked(op, undefined)).toBe(true);
  });
  it.each<[OperationName, boolean]>([
    ["pubOpen", false],
    ["shutdown", false],
    ["passwordSet", false],
    ["passwordClear", false],
    ["passwordUnlock", true],
    ["pubClose", true],
    ["sdLock", true],
    ["sdUnlock", true],
    ["reboot", true],
  ])("%s offered on the whole fleet starts ticked: %s", (op, ticked) => {
    expect(startsTicked(op, true)).toBe(ticked);
  });
  it("single picks flip against the mode; select all forgets them", () => {
    let ticks = tickAll(false);
    expect(["a", "b"].map((id) => isTicked(ticks, id))).toEqual([false, false]);
    ticks = flipTick(ticks, "b");
    expect(["a", "b"].map((id) => isTicked(ticks, id))).toEqual([false, true]);
    ticks = flipTick(ticks, "b");
    expect(isTicked(ticks, "b")).toBe(false);
    ticks = flipTick(tickAll(true), "a");
    expect(["a", "b"].map((id) => isTicked(ticks, id))).toEqual([false, true]);
    expect(isTicked(tickAll(false), "a")).toBe(false);
  });
});
