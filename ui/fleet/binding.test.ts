import { addressHash } from "./records";
import { KEY_A, KEY_B, harness, summary } from "./storeHarness";

describe("fleet store: workspace addresses", () => {
  it("binds the workspace's addresses: a placeholder until the drone answers, then the drone, registered with its key", async () => {
    let answers = false;
    const h = harness(
      {
        list_drones: () => ({ subnets: [], drones: [] }),
        discover_drone: ({ address }) => (answers ? summary(KEY_A, address, "public", 35) : Promise.reject("timed out")),
        probe_modules: () => ({ ids: [], probed: false }),
      },
      { publicDrones: [{ address: "d7.pub.example", key: null }] },
    );
    await h.store.sweep();
    expect(h.store.snapshot().drones.map((d) => [d.uuid, d.id, d.group, d.status])).toEqual([["pending:d7.pub.example", "P-" + addressHash("d7.pub.example").slice(0, 6).toUpperCase(), "Workspace", "offline"]]);
    answers = true;
    await h.store.sweep();
    expect(h.wsCalls).toContain(`add ws-1 d7.pub.example ${KEY_A}`);
    const drones = h.store.snapshot().drones;
    expect(drones.map((d) => d.uuid)).toEqual([KEY_A]);
    expect(drones[0]).toMatchObject({ status: "online", id: "A1A1A1A1" });
    expect(drones[0].connections).toEqual([{ kind: "public", address: "d7.pub.example", latencyMs: 35, reachable: true }]);
    expect(h.store.isWorkspaceDrone(KEY_A)).toBe(true);
    // Registered once: the next sweep finds the same key.
    await h.store.sweep();
    expect(h.wsCalls.filter((c) => c.startsWith("add"))).toHaveLength(1);
  });

  it("adds a drone by its public address, and removes it again", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: () => Promise.reject("no"), probe_modules: () => ({ ids: [], probed: false }) });
    await expect(h.store.add("not a host!")).rejects.toThrow("enter a valid hostname or IP address");
    const r = await h.store.add("  HTTP://Drone-7.Example.NET/path ");
    expect(r).toMatchObject({ uuid: "pending:drone-7.example.net", group: "Workspace" });
    expect(h.wsCalls).toContain("add ws-1 drone-7.example.net null");
    expect(h.store.snapshot().state).toBe("live");
    await h.settle();
    expect(h.count("discover_drone")).toBe(2); // asked at once, then the sweep it started
    expect(await h.store.remove("pending:drone-7.example.net")).toBe(true);
    expect(h.wsCalls).toContain("remove ws-1 drone-7.example.net");
    expect(h.store.snapshot().drones).toEqual([]);
  });

  it("a drone that answers at the address it is added by appears under its own name at once, registered with its key", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: ({ address }) => summary(KEY_A, address, "public", 20), probe_modules: () => ({ ids: [], probed: false }) });
    const names: string[] = [];
    h.store.watch(() => names.push(...h.store.snapshot().drones.map((d) => d.name)));
    const r = await h.store.add("raven.pub.example");
    expect(r).toMatchObject({ uuid: KEY_A, id: "A1A1A1A1" });
    expect(h.wsCalls.filter((c) => c.startsWith("add"))).toEqual(["add ws-1 raven.pub.example null", `add ws-1 raven.pub.example ${KEY_A}`]);
    await h.settle();
    expect(h.drone(KEY_A)).toMatchObject({ status: "online" });
    expect(new Set(names)).toEqual(new Set([r.name]));
    expect(h.store.snapshot().drones).toHaveLength(1);
  });

  it("cannot add without a workspace; removes only workspace drones; passes the service's errors on", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [summary(KEY_B, "10.77.1.11")] }) }, { active: null });
    await expect(h.store.add("drone-7.example.net")).rejects.toThrow("noWorkspaceYet");
    await h.store.sweep();
    expect(await h.store.remove(KEY_B)).toBe(false);
    expect(h.drone(KEY_B)).toBeDefined();

    const w = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: () => Promise.reject("no"), probe_modules: () => ({ ids: [], probed: false }) }, { publicDrones: [{ address: "gone.example", key: null }] });
    await w.store.sweep();
    w.publicDrones.length = 0; // deleted elsewhere meanwhile
    await expect(w.store.remove("pending:gone.example")).rejects.toThrow("notFoundOnServer");
    expect(w.store.snapshot().drones).toHaveLength(1);
  });

  it("follows the active workspace: its addresses only", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }), discover_drone: () => Promise.reject("no"), probe_modules: () => ({ ids: [], probed: false }) }, { publicDrones: [{ address: "one.example", key: null }] });
    h.store.subscribe(() => undefined);
    await h.settle();
    expect(h.store.snapshot().drones.map((d) => d.uuid)).toEqual(["pending:one.example"]);
    h.publicDrones.splice(0, 1, { address: "two.example", key: null });
    h.setActive("ws-2");
    await h.settle();
    expect(h.wsCalls).toContain("list ws-2");
    expect(h.store.snapshot().drones.map((d) => d.uuid)).toEqual(["pending:two.example"]);
    h.setActive(null);
    await h.settle();
    expect(h.store.snapshot().drones).toEqual([]);
  });

  it("asks the workspace for its addresses at most every 30 s", async () => {
    const h = harness({ list_drones: () => ({ subnets: [], drones: [] }) });
    h.store.subscribe(() => undefined);
    await h.settle();
    await h.advance(25_000);
    expect(h.wsCalls.filter((c) => c.startsWith("list"))).toHaveLength(1);
    await h.advance(10_000);
    expect(h.wsCalls.filter((c) => c.startsWith("list"))).toHaveLength(2);
  });
});
