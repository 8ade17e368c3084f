import { describe, expect, it } from "vitest";
import type { ProvisionOutcome } from "../lib/contract";
import type { Get, Post } from "../workspace/client";
import { ClaimsModel, type ClaimsDeps } from "./claims";

const K1 = "de010000000000000000000000000009";
const K2 = "de020000000000000000000000000007";
const MAC = "a".repeat(64);

function world(provision: (password: string | null) => ProvisionOutcome, opts: { confirmFails?: Error; claimed?: string[] } = {}) {
  const calls: { path: string; body?: unknown; query?: unknown }[] = [];
  const provisioned: { address: string; credential: string; nonce: string; password: string | null }[] = [];
  let active: string | null = "field-team";
  const deps: ClaimsDeps = {
    get: (async (path: string, query: Record<string, string>) => {
      calls.push({ path, query });
      const asked = query.hkeys.split(",");
      return { claimed: Object.fromEntries((opts.claimed ?? []).filter((k) => asked.includes(k)).map((k) => [k, { by: "x", at: "" }])) };
    }) as Get,
    post: (async (path: string, body: unknown) => {
      calls.push({ path, body });
      if (path === "drones/claim/") return { hkey: K1, credential: "secret-credential", nonce: "nonce-1", expires_at: "", held_elsewhere: false };
      if (opts.confirmFails) throw opts.confirmFails;
      return { ok: true };
    }) as Post,
    async provision(args) {
      provisioned.push(args);
      return provision(args.password);
    },
    workspace: () => ({ code: active, email: "anna@example.org" }),
  };
  return { model: new ClaimsModel(deps), calls, provisioned, setActive: (c: string | null) => (active = c) };
}

describe("claiming a drone", () => {
  it("hands the credential to the drone and relays its proofs", async () => {
    const w = world(() => ({ kind: "done", proof: MAC, handover: null }));
    expect(await w.model.claim(K1.toUpperCase(), "10.77.3.11", null)).toEqual({ kind: "done" });
    expect(w.provisioned).toEqual([{ address: "10.77.3.11", credential: "secret-credential", nonce: "nonce-1", password: null }]);
    expect(w.calls.map((c) => c.path)).toEqual(["drones/claim/", "drones/claim/confirm/"]);
    expect(w.calls[1]!.body).toEqual({ workspace: "field-team", hkey: K1, nonce: "nonce-1", proof: MAC, handover: null, by: "anna@example.org" });
    expect(w.model.isClaimed(K1)).toBe(true);
    expect(JSON.stringify([...w.model.state.claimed, ...w.model.state.busy])).not.toContain("secret-credential");
    expect(w.model.state.busy.size).toBe(0);
  });

  const refused: [string, ProvisionOutcome, Error | undefined, unknown][] = [
    ["the drone wants its password", { kind: "needs_password" }, undefined, { kind: "needs_password" }],
    ["the drone is out of reach", { kind: "failed", detail: "connection refused" }, undefined, { kind: "failed", detail: "connection refused" }],
    ["the service refuses the proofs", { kind: "done", proof: MAC, handover: null }, new Error("droneInAnotherWorkspace"), { kind: "failed", detail: "droneInAnotherWorkspace" }],
  ];
  it.each(refused)("%s: nothing is claimed", async (_what, outcome, confirmFails, result) => {
    const w = world(() => outcome, { confirmFails });
    expect(await w.model.claim(K1, "10.77.3.11", null)).toEqual(result);
    expect(w.model.isClaimed(K1)).toBe(false);
    expect(w.model.state.busy.size).toBe(0);
    if (outcome.kind !== "done") expect(w.calls.map((c) => c.path)).toEqual(["drones/claim/"]);
  });

  it("passes the password the user typed", async () => {
    const w = world((p) => (p === "merlin-demo" ? { kind: "done", proof: MAC, handover: MAC } : { kind: "needs_password" }));
    expect((await w.model.claim(K1, "10.77.3.13", null)).kind).toBe("needs_password");
    expect((await w.model.claim(K1, "10.77.3.13", "merlin-demo")).kind).toBe("done");
    expect((w.calls.at(-1)!.body as { handover: string }).handover).toBe(MAC);
  });

  it("without an active workspace asks nothing", async () => {
    const w = world(() => ({ kind: "done", proof: MAC, handover: null }));
    w.setActive(null);
    expect(await w.model.claim(K1, "10.77.3.11", null)).toEqual({ kind: "failed", detail: "noWorkspaceYet" });
    expect(w.calls).toEqual([]);
  });
});

describe("which drones are claimed", () => {
  it("asks per workspace and key set, keeps what it knows of other drones, and forgets another workspace's", async () => {
    const w = world(() => ({ kind: "needs_password" }), { claimed: [K1, K2] });
    await w.model.refresh([K1, "not-a-key"]);
    await w.model.refresh([K1]);
    expect(w.calls.length).toBe(1);
    expect(w.calls[0]!.query).toEqual({ workspace: "field-team", hkeys: K1 });
    await w.model.refresh([K2]);
    expect([w.model.isClaimed(K1), w.model.isClaimed(K2)]).toEqual([true, true]);
    w.setActive("elsewhere");
    expect(w.model.isClaimed(K1)).toBe(false);
  });
});
