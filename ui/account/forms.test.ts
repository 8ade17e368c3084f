import { ServiceError } from "../workspace/client";
import { accountErrorKey, emailError, followError, pasteCode, strength } from "./forms";

describe("password strength", () => {
  it.each([
    ["Ab1!efgh9", 4], // 9 characters, both cases, digit, symbol
    ["abcdefgh", 1],
    ["Abcdefgh123", 3],
    ["Ab1!xyz", 0], // any 7 characters
    ["", 0],
    ["abcdefghijklmn", 2], // long: one more
    ["Abcdefghijklmn", 3],
    ["Abcdefghijk1mn!", 4], // never above 4
    ["abcdefg!", 2],
  ])("%j scores %d", (pw, want) => {
    expect(strength(pw)).toBe(want);
  });
});

describe("e-mail check", () => {
  it.each([
    ["", "errEmailRequired"],
    ["   ", "errEmailRequired"],
    ["olena", "errEmailInvalid"],
    ["olena@norvale", "errEmailInvalid"],
    ["olena@norvale.x", "errEmailInvalid"],
    ["ol ena@norvale.ua", "errEmailInvalid"],
    ["  Olena@Norvale.UA ", null],
  ])("%j", (email, want) => {
    expect(emailError(email)).toBe(want);
  });
});

describe("account error texts", () => {
  const se = (status: number, code: string | null, message = code ?? "x") => new ServiceError(message, status, code);
  it.each([
    [se(0, null, "offline"), "offline"],
    [se(409, "emailExists"), "emailExists"],
    [se(401, "badCredentials"), "badCredentials"],
    [se(400, "codeWrong"), "codeWrong"],
    [se(429, "tooSoon"), "tooSoon"],
    [se(403, "locked"), "locked"],
    [se(400, "somethingNew", "somethingNew"), "errGeneric"],
    [se(500, null, "serverProblem"), "errGeneric"],
    [new Error("codeFormat"), "codeFormat"],
    ["boom", "errGeneric"],
  ])("%#", (e, want) => {
    expect(accountErrorKey(e)).toBe(want);
  });
});

describe("pasting a code", () => {
  it.each([
    ["123-456", ["1", "2", "3", "4", "5", "6"], 5],
    [" 12 34 ", ["1", "2", "3", "4", "", ""], 4],
    ["code: 9876543", ["9", "8", "7", "6", "5", "4"], 5],
    ["none", ["", "", "", "", "", ""], 0],
  ])("%j", (text, digits, focus) => {
    expect(pasteCode(text)).toEqual({ digits, focus });
  });
});

describe("a field's error after an edit", () => {
  it.each([
    ["none shown: none appears, however wrong the field", {}, { email: "errEmailInvalid" }, {}],
    ["shown and still wrong: it follows the field", { email: "errEmailRequired" }, { email: "errEmailInvalid" }, { email: "errEmailInvalid" }],
    ["shown and now right: it goes", { email: "errEmailInvalid", password: "errPasswordRequired" }, { email: null, password: "errPasswordRequired" }, { email: null, password: "errPasswordRequired" }],
    ["cleared before: stays cleared", { email: null }, { email: "errEmailInvalid" }, { email: null }],
  ] as const)("%s", (_name, shown, now, after) => {
    expect(followError<"email" | "password">(shown, now)).toEqual(after);
  });
});
