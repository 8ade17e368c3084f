import { sampleSources, openModulePageInSample } from "./sources";
import { SAMPLE_WORKSPACES } from "./sample";

describe("sample data", () => {
  it("is a believable fleet of a dozen drones in several states", async () => {
    const drones = await sampleSources.drones();
    expect(drones).toHaveLength(12);
    expect(new Set(drones.map((d) => d.hkey)).size).toBe(12);
    expect(drones.every((d) => /^[0-9a-f]{32}$/.test(d.hkey))).toBe(true);
    const online = drones.filter((d) => d.status === "online");
    expect(online.length).toBeGreaterThan(6);
    expect(drones.length - online.length).toBeGreaterThan(1);
    expect(drones.some((d) => (d.battery ?? 100) < 20)).toBe(true);
    expect(drones.some((d) => (d.tempC ?? 0) >= 60)).toBe(true);
    expect(drones.some((d) => !d.passwordSet)).toBe(true);
    expect(drones.some((d) => d.routes.some((r) => r.kind === "public"))).toBe(true);
    expect(online.every((d) => d.position !== null)).toBe(true);
  });

  it("answers every source, and a caller cannot change it", async () => {
    const a = await sampleSources.configurations();
    a[0].name = "changed";
    expect((await sampleSources.configurations())[0].name).not.toBe("changed");
    expect((await sampleSources.builds()).length).toBeGreaterThan(1);
    expect((await sampleSources.activity()).some((r) => r.notice)).toBe(true);
    const team = SAMPLE_WORKSPACES.find((w) => !w.personal)!;
    expect((await sampleSources.members(team.code)).length).toBeGreaterThan(2);
  });

  it("opens module pages in a new tab", () => {
    const open = vi.fn();
    openModulePageInSample("192.168.10.21", 8000, { open } as unknown as Window);
    expect(open).toHaveBeenCalledWith("http://192.168.10.21:8000", "_blank", "noopener");
  });
});
