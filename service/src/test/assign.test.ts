import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { claim, TestDrone } from "./drone.js";
import { start, type Running } from "./harness.js";

const K1 = "0123456789abcdef0123456789abcdef";
const K2 = "fedcba9876543210fedcba9876543210";
const K3 = "00112233445566778899aabbccddeeff";
const NEW = "2026-11-20 corvel-flight v4.13.0";
const OLD = "2026-08-14 corvel-flight v4.10.0";

describe("builds assigned to drones", () => {
  let s: Running;
  let dir: string;
  let owner: string;
  let ws: string;
  let other: string; // owns another workspace
  let otherWs: string;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "vuzi-assign-"));
    const catalogue = join(dir, "builds.json");
    writeFileSync(catalogue, JSON.stringify({
      builds: [
        { name: NEW, released: "2026-11-20", url: "https://packs.example.org/corvel-4.13.0.pack" },
        { name: OLD, released: "2026-08-14" },
      ],
    }));
    s = await start(["--catalogue", catalogue]);
    owner = await s.signUp("owner@example.org");
    ws = (await s.post("workspaces/create/", owner, { name: "Field Team" })).body.code;
    other = await s.signUp("other@example.org");
    otherWs = (await s.post("workspaces/create/", other, { name: "Elsewhere" })).body.code;
  });
  after(async () => {
    await s.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  async function joined(email: string, role: string): Promise<string> {
    const token = await s.signUp(email);
    const r = await s.post("invite/", owner, { email, workspace: ws, role });
    assert.equal(r.body.joined_now, true, JSON.stringify(r.body));
    return token;
  }
  const drones = new Map<string, TestDrone>();
  let clockOffset = 0; // how far the tests moved the service's clock
  const drone = (hkey: string) => {
    const d = drones.get(hkey) ?? drones.set(hkey, new TestDrone(s, hkey)).get(hkey)!;
    d.clockOffset = clockOffset;
    return d;
  };
  const droneReads = async (hkey: string) => (await drone(hkey).readAssignment()).body;

  test("who may assign, and what", async () => {
    assert.equal((await claim(s, owner, ws, drone(K1))).status, 200);
    const operator = await joined("op@example.org", "operator");
    const viewer = await joined("viewer@example.org", "viewer");
    // A workspace that keeps drones from its viewers.
    assert.equal((await s.post("policy/save/", owner, { workspace: ws, overrides: { "drones:viewer": false } })).status, 200);

    const cases: [string, string | undefined, unknown, number, string | undefined, string?][] = [
      ["operator", operator, { workspace: ws, hkey: K1.toUpperCase(), build: OLD, by: "op@example.org" }, 200, undefined],
      ["viewer without the drones permission", viewer, { workspace: ws, hkey: K1, build: NEW }, 403, "forbidden"],
      ["no sign-in", undefined, { workspace: ws, hkey: K1, build: NEW }, 401, "not authorised"],
      ["not a member", other, { workspace: ws, hkey: K1, build: NEW }, 403, "forbidden"],
      ["someone else's name in by", operator, { workspace: ws, hkey: K1, build: NEW, by: "owner@example.org" }, 403, "forbidden"],
      ["unknown build", operator, { workspace: ws, hkey: K1, build: "corvel-flight v9.9.9" }, 404, "notFound"],
      ["not a hardware key", operator, { workspace: ws, hkey: "abc", build: NEW }, 400, "requestRejected", "$.hkey"],
      ["no build member", operator, { workspace: ws, hkey: K1 }, 400, "requestRejected", "$.build"],
      ["empty build", operator, { workspace: ws, hkey: K1, build: "" }, 400, "requestRejected", "$.build"],
    ];
    for (const [what, token, body, status, error, field] of cases) {
      const r = await s.post("builds/assign/", token, body);
      assert.equal(r.status, status, what);
      assert.deepEqual(r.body, error ? { error, ...(field ? { field } : {}) } : { ok: true }, what);
    }
    // Only the operator's assignment went through.
    let r = await s.get("builds/assigned/", owner, { workspace: ws });
    assert.deepEqual(Object.keys(r.body.assigned), [K1]);
    assert.deepEqual([r.body.assigned[K1].build, r.body.assigned[K1].by], [OLD, "op@example.org"]);
    assert.ok(!Number.isNaN(Date.parse(r.body.assigned[K1].at)));
    assert.equal((await s.get("builds/assigned/", viewer, { workspace: ws })).status, 403);

    // A new choice replaces it; null withdraws it.
    assert.equal((await s.post("builds/assign/", owner, { workspace: ws, hkey: K1, build: NEW })).status, 200);
    assert.deepEqual(await droneReads(K1), { hkey: K1, build: NEW, released: "2026-11-20T00:00:00.000Z", url: "https://packs.example.org/corvel-4.13.0.pack" });
    assert.equal((await s.post("builds/assign/", owner, { workspace: ws, hkey: K1, build: null })).status, 200);
    assert.deepEqual(await droneReads(K1), { hkey: K1, build: null, released: null, url: null });
    r = await s.get("builds/assigned/", owner, { workspace: ws, hkeys: `${K1},${K2}` });
    assert.deepEqual(r.body.assigned, {});
  });

  test("another workspace's drone", async () => {
    // Nobody claimed it: nobody assigns to it.
    let r = await s.post("builds/assign/", owner, { workspace: ws, hkey: K2, build: OLD });
    assert.deepEqual([r.status, r.body], [409, { error: "droneNotClaimed" }]);
    assert.equal((await claim(s, owner, ws, drone(K2))).status, 200);
    assert.equal((await s.post("builds/assign/", owner, { workspace: ws, hkey: K2, build: OLD })).status, 200);
    // Claimed by one workspace, another cannot change its build, however long it waits.
    await s.advance(3 * 24 * 3600);
    clockOffset += 3 * 24 * 3600;
    r = await s.post("builds/assign/", other, { workspace: otherWs, hkey: K2, build: NEW });
    assert.deepEqual([r.status, r.body], [409, { error: "droneInAnotherWorkspace" }]);
    r = await s.post("builds/assign/", other, { workspace: otherWs, hkey: K2, build: null });
    assert.equal(r.status, 200, "withdrawing what one does not hold changes nothing");
    assert.equal((await droneReads(K2)).build, OLD);
    assert.deepEqual((await s.get("builds/assigned/", other, { workspace: otherWs })).body.assigned, {});
    assert.equal((await s.get("builds/assigned/", owner, { workspace: ws, hkeys: K2 })).body.assigned[K2].build, OLD);
  });

  test("the drone reads its build and reports the install", async () => {
    assert.equal((await claim(s, owner, ws, drone(K3))).status, 200);
    assert.equal((await s.post("builds/assign/", owner, { workspace: ws, hkey: K3, build: NEW })).status, 200);
    for (const hkey of ["nothex", K3 + "0"]) {
      const path = `/api/v1/builds/assignment/?hkey=${hkey}`;
      assert.equal((await s.call("GET", path, { headers: drone(K3).headers("GET", path, "") })).status, 400, hkey);
    }
    assert.equal((await droneReads(K3)).build, NEW);

    const refused: [{ hkey?: string; build: string }, number][] = [
      [{ build: OLD }, 404],                     // not what it was given
      [{ hkey: K1, build: NEW }, 403],           // another drone's report, under this drone's credential
      [{ hkey: "x", build: NEW }, 400],
    ];
    for (const [body, status] of refused) {
      assert.equal((await drone(K3).reportInstalled(body.build, { hkey: body.hkey })).status, status, JSON.stringify(body));
    }
    let r = await drone(K3).reportInstalled(NEW);
    assert.deepEqual([r.status, r.body], [200, { ok: true }]);

    r = await s.get("builds/installed/", owner, { workspace: ws, hkeys: K3 });
    assert.equal(r.body.installed[K3].build, NEW);
    r = await s.get("events/", owner, { workspace: ws });
    const e = r.body.events[0];
    assert.deepEqual([e.build, e.hkey, e.ip, e.workspace], [NEW, K3, "127.0.0.1", ws]);
    // Nothing reached the other workspace.
    assert.deepEqual((await s.get("builds/installed/", other, { workspace: otherWs, hkeys: K3 })).body.installed, {});
    // Done: the assignment is over, a second report finds nothing, and the drone is free.
    assert.equal((await droneReads(K3)).build, null);
    assert.equal((await drone(K3).reportInstalled(NEW)).status, 404);
  });
});
