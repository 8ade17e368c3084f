import { setTransport } from "./client";
import { fakeService } from "../testing/fakeService";
import { DroneNames, NAMES_KEY, OLD_GENERATED, readStoredNames } from "./names";

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  setTransport(null);
});

describe("drone names", () => {
  it.each([
    ["Falcon-07", true],
    ["Falcon-Ridge-07", true],
    ["Falcon-112", false], // today's generated names have three digits
    ["falcon-07", false],
    ["Dnipro North", false],
    ["Falcon-ridge-07", false],
  ])("%j is an old generated name: %s", (name, old) => {
    expect(OLD_GENERATED.test(name)).toBe(old);
  });

  it("drops old generated names from the stored map and stores it again", () => {
    localStorage.setItem(NAMES_KEY, JSON.stringify({ a: "Raven-Kite-12", b: "Ridge Scout", c: 5 }));
    expect(readStoredNames()).toEqual({ names: { b: "Ridge Scout" }, dropped: true });
    const n = new DroneNames();
    fakeService({ "GET drones/names/": () => "offline" });
    n.start();
    expect(JSON.parse(localStorage.getItem(NAMES_KEY)!)).toEqual({ b: "Ridge Scout" });
  });

  it("asks the service when the listed keys change, and sets names trimmed", async () => {
    const svc = fakeService({
      "GET drones/names/": () => ({ body: { names: { ["a".repeat(32)]: "Kyiv One" } } }),
      ["POST drones/" + "a".repeat(32) + "/name/"]: () => ({ body: { ok: true } }),
    });
    const n = new DroneNames();
    await n.ask(["A".repeat(32), "b".repeat(32)]);
    await n.ask(["b".repeat(32), "a".repeat(32)]); // same set: not asked again
    expect(svc.of("GET drones/names/").map((r) => r.query.get("keys"))).toEqual(["a".repeat(32) + "," + "b".repeat(32)]);
    expect(n.store.get()).toEqual({ ["a".repeat(32)]: "Kyiv One" });
    n.set("A".repeat(32), "  Kyiv One  "); // no change: nothing sent
    n.set("A".repeat(32), "  Kyiv Two ");
    expect(n.store.get()["a".repeat(32)]).toBe("Kyiv Two");
    n.set("a".repeat(32), "   ");
    expect(n.store.get()).toEqual({});
    await vi.waitFor(() => expect(svc.of("POST drones/" + "a".repeat(32) + "/name/").map((r) => r.body)).toEqual([{ name: "Kyiv Two" }, { name: "" }]));
  });
});
