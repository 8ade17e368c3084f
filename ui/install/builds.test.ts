import type { Build } from "../model/service";
import { buildEntries, buildModules, buildOption, shownDate } from "./builds";

const build = (name: string, released: string | null = null, updated: string | null = null): Build => ({ name, module: "corvel", released, updated, notes: "" });

describe("build entries", () => {
  it.each([
    ["Oct 28 2026 14:02:11 corvel-flight 4.12.0 [Corvel 4.12]", "Corvel 4.12", "Oct 28 2026 14:02:11 corvel-flight 4.12.0 [Corvel 4.12]", ["corvel"], "corvel"],
    ["2026-09-30 corvel-flight v4.11.2", "corvel-flight v4.11.2", "v4.11.2", ["corvel"], "corvel"],
    ["wendra-nav 2.3.1", "wendra-nav 2.3.1", "2.3.1", ["wendra", "corvel"], "wendra"],
    ["Corvel+Wendra bundle 5", "Corvel+Wendra bundle 5", "5", ["corvel", "wendra"], "wendra"],
    ["night pack", "night pack", "night pack", ["corvel"], "corvel"],
  ])("%j → label %j, version %j, modules %j, module %s", (raw, name, version, modules, module) => {
    const [e] = buildEntries([build(raw)]);
    expect(e).toMatchObject({ raw, name, version, modules, module });
    expect(buildModules(raw)).toEqual(modules);
  });

  it("the first build of each module in the service's order is the latest", () => {
    const list = buildEntries([build("wendra-nav 2.3.1"), build("corvel 4.12"), build("wendra-nav 2.2.0"), build("corvel 4.11"), build("WENDRA old")]);
    expect(list.map((b) => b.latest)).toEqual([true, true, false, false, false]);
  });

  it("keeps the update date only when it differs from the release date", () => {
    const [a, b, c] = buildEntries([build("a", "2026-09-30", "2026-10-06"), build("b", "2026-09-30", "2026-09-30"), build("c", null, null)]);
    expect([a.released, a.updated]).toEqual(["2026-09-30", "2026-10-06"]);
    expect([b.released, b.updated]).toEqual(["2026-09-30", null]);
    expect([c.released, c.updated]).toEqual([null, null]);
  });
});

describe("build dates", () => {
  it.each([
    ["2026-10-28", "en-GB", "28 Oct 2026"],
    ["2026-10-28", "en-US", "Oct 28, 2026"],
    ["2026-01-02", "en-US", "Jan 02, 2026"],
    [null, "en-US", "—"],
    ["", "en-US", "—"],
    ["not a date", "en-US", "—"],
  ])("%j in %s → %j", (value, locale, want) => {
    expect(shownDate(value, locale)).toBe(want);
  });

  it("a Ukrainian date names the month in Ukrainian", () => {
    expect(shownDate("2026-10-28", "uk-UA")).toMatch(/^28 жовт\.? 2026/);
  });

  it("the select label joins the name and the release date", () => {
    const [e, undated] = buildEntries([build("2026-09-30 corvel-flight v4.11.2", "2026-09-30"), build("x")]);
    expect(buildOption(e, "en-US")).toBe("corvel-flight v4.11.2 · Sep 30, 2026");
    expect(buildOption(undated, "en-US")).toBe("x · —");
  });
});
