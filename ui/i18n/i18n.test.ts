import { EN } from "./en";
import { UA } from "./uk";
import { TEXT_KEYS, fill, lookup, isTextKey, setLang, t, langStore, type Table, type Lang, type TextKey } from "./index";

describe("text tables", () => {
  it.each([
    ["EN", EN],
    ["UA", UA],
  ] as const)("%s has exactly the keys, in order, none empty", (_name, table) => {
    expect(Object.keys(table)).toEqual([...TEXT_KEYS]);
    const empty = Object.entries(table).filter(([, v]) => typeof v !== "string" || v.trim() === "");
    expect(empty).toEqual([]);
  });

  it("keeps the placeholders of every English text in Ukrainian", () => {
    const names = (s: string) => (s.match(/\{[a-zA-Z]+\}/g) ?? []).sort();
    const differ = TEXT_KEYS.filter((k) => names(EN[k]).join() !== names(UA[k]).join());
    expect(differ).toEqual([]);
  });

  it("has real Ukrainian for the fixed examples", () => {
    expect(UA.signIn).toBe("Увійти");
    expect(UA.online).toBe("У мережі");
  });
});

describe("lookup", () => {
  const tables: Record<Lang, Table> = { EN: { hoursAgo: "{n} h ago", minutesAgo: "{n} min ago" }, UA: { hoursAgo: "{n} год тому" } };

  it.each([
    ["UA", "hoursAgo", { n: 3 }, "3 год тому"],
    ["EN", "hoursAgo", { n: 3 }, "3 h ago"],
    ["UA", "minutesAgo", { n: 5 }, "5 min ago"], // missing in UA: English
  ] as const)("%s %s", (lang, key, vars, want) => {
    expect(lookup(lang, key as TextKey, vars, tables)).toBe(want);
  });

  it("falls back to English for an empty text", () => {
    expect(lookup("UA", "online", undefined, { EN: { online: "Online" }, UA: { online: "" } })).toBe("Online");
  });

  it.each([
    ["{a} and {a}", { a: "x" }, "x and {a}"],
    ["{n} of {total}", { n: 2, total: 9 }, "2 of 9"],
    ["no placeholders", { n: 1 }, "no placeholders"],
    ["{q}", { q: "$& $1" }, "$& $1"], // replacement patterns are taken literally
    ["{missing}", undefined, "{missing}"],
  ])("fill(%j)", (text, vars, want) => {
    expect(fill(text, vars)).toBe(want);
  });

  it("follows the chosen language and stores it", () => {
    setLang("UA");
    expect(t("overview")).toBe("Огляд");
    expect(localStorage.getItem("norvale-link.lang")).toBe("UA");
    setLang("EN");
    expect(t("overview")).toBe("Overview");
    expect(langStore.get()).toBe("EN");
  });

  it("knows its keys", () => {
    expect(isTextKey("searchKind_drone")).toBe(true);
    expect(isTextKey("searchKind_pilot")).toBe(false);
  });
});

describe("typed keys", () => {
  it("reject a misspelt key at compile time", () => {
    // @ts-expect-error "overveiw" is not a text key
    const bad: TextKey = "overveiw";
    expect(isTextKey(bad)).toBe(false);
  });

  it("ask for exactly the placeholders of the English text", () => {
    expect(t("showAllN", { n: 6 })).toContain("6");
    // @ts-expect-error the count is missing
    expect(t("showAllN")).toContain("{n}");
    // @ts-expect-error "count" is not a placeholder of this text
    t("showAllN", { count: 6 });
    // @ts-expect-error a text without placeholders takes no values
    t("overview", { n: 1 });
    expect(t("overview")).toBe("Overview");
  });
});
