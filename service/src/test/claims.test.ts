import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { after, before, describe, test } from "node:test";
import { claim, TestDrone } from "./drone.js";
import { start, type Running } from "./harness.js";

const BUILD = "2026-09-30 corvel-flight v4.11.2";
const OTHER_BUILD = "2026-08-14 corvel-flight v4.10.0";
const key = () => randomBytes(16).toString("hex");

describe("claiming drones and what drones may say", () => {
  let s: Running;
  let a: string; // owner of workspace A
  let wsA: string;
  let b: string; // owner of workspace B, a stranger to A
  let wsB: string;
  before(async () => {
    s = await start();
    a = await s.signUp("anna@example.org");
    wsA = (await s.post("workspaces/create/", a, { name: "Alpha Team" })).body.code;
    b = await s.signUp("bohdan@example.org");
    wsB = (await s.post("workspaces/create/", b, { name: "Bravo Team" })).body.code;
  });
  after(() => s.stop());

  /** Everything the attacks below could have changed, as the owning workspace sees it. */
  async function seen(hkey: string, ws = wsA, token = a) {
    const [assigned, installed, events, claimed] = await Promise.all([
      s.get("builds/assigned/", token, { workspace: ws, hkeys: hkey }),
      s.get("builds/installed/", token, { workspace: ws, hkeys: hkey }),
      s.get("events/", token, { workspace: ws }),
      s.get("drones/claimed/", token, { workspace: ws, hkeys: hkey }),
    ]);
    return {
      assigned: assigned.body.assigned[hkey]?.build ?? null,
      installed: installed.body.installed[hkey]?.build ?? null,
      events: events.body.events.filter((e: { hkey: string }) => e.hkey === hkey).length,
      claimedBy: claimed.body.claimed[hkey]?.by ?? null,
    };
  }

  test("a claimed drone reads its build and reports the install with its credential", async () => {
    const d = new TestDrone(s, key());
    assert.deepEqual((await claim(s, a, wsA, d)).body, { ok: true });
    assert.equal((await s.post("builds/assign/", a, { workspace: wsA, hkey: d.hkey, build: BUILD })).status, 200);
    const r = await d.readAssignment();
    assert.deepEqual([r.status, r.body.build], [200, BUILD]);
    assert.equal((await d.reportInstalled(BUILD)).status, 200);
    assert.deepEqual(await seen(d.hkey), { assigned: null, installed: BUILD, events: 1, claimedBy: "anna@example.org" });
    const feed = (await s.get("activity/", a, { workspace: wsA })).body.activity;
    assert.ok(feed.some((x: { title: string }) => x.title === `Drone ${d.hkey.slice(0, 8).toUpperCase()} claimed`), "the claim is in the feed");
  });

  test("attacks on the drone's own requests are refused and change nothing", async () => {
    const d = new TestDrone(s, key());
    const old = new TestDrone(s, d.hkey); // keeps A's first credential after the re-claim below
    assert.equal((await claim(s, a, wsA, d)).status, 200);
    old.credential = d.credential;
    assert.equal((await claim(s, a, wsA, d)).status, 200, "claiming again rotates the credential");
    assert.notEqual(old.credential, d.credential);
    assert.equal((await s.post("builds/assign/", a, { workspace: wsA, hkey: d.hkey, build: BUILD })).status, 200);
    const stranger = new TestDrone(s, key());
    assert.equal((await claim(s, b, wsB, stranger)).status, 200);

    // A request the drone really sent, to replay.
    const path = "/api/v1/builds/assignment/installed/";
    const body = JSON.stringify({ hkey: d.hkey, build: OTHER_BUILD });
    const captured = d.headers("POST", path, body);
    assert.equal((await d.resend("POST", path, captured, body)).status, 404, "the real drone's report of a build it was not given");

    const before = await seen(d.hkey);
    assert.deepEqual(before, { assigned: BUILD, installed: null, events: 0, claimedBy: "anna@example.org" });
    const attacks: [string, () => Promise<{ status: number }>, number][] = [
      ["no credential", () => d.reportInstalled(BUILD, { credential: null }), 401],
      ["no headers at all", () => s.post("builds/assignment/installed/", undefined, { hkey: d.hkey, build: BUILD }), 401],
      ["a wrong credential", () => d.reportInstalled(BUILD, { credential: randomBytes(32).toString("base64url") }), 401],
      ["the old credential after re-claiming", () => old.reportInstalled(BUILD), 401],
      ["another drone's credential", () => d.reportInstalled(BUILD, { credential: stranger.credential }), 401],
      ["a replayed request", () => d.resend("POST", path, captured, body), 401],
      ["a replay with another body", () => d.resend("POST", path, captured, JSON.stringify({ hkey: d.hkey, build: BUILD })), 401],
      ["a body other than the one signed", () => d.reportInstalled(BUILD, { signedBody: body }), 401],
      ["a time too far back", () => d.reportInstalled(BUILD, { skew: -301 }), 401],
      ["a time too far ahead", () => d.reportInstalled(BUILD, { skew: 301 }), 401],
      ["a nonce too short", () => d.reportInstalled(BUILD, { nonce: "short" }), 401],
      ["a stranger drone reporting this drone's install", () => stranger.reportInstalled(BUILD, { hkey: d.hkey }), 403],
      ["reading with no credential", () => d.readAssignment({ credential: null }), 401],
      ["reading with the old credential", () => old.readAssignment(), 401],
      ["reading another drone's assignment", () => s.call("GET", `/api/v1/builds/assignment/?hkey=${d.hkey}`, {
        headers: stranger.headers("GET", `/api/v1/builds/assignment/?hkey=${d.hkey}`, ""),
      }), 403],
      ["a member of another workspace reading the assignments", () => s.get("builds/assigned/", b, { workspace: wsA, hkeys: d.hkey }), 403],
      ["a member of another workspace reading the claims", () => s.get("drones/claimed/", b, { workspace: wsA }), 403],
    ];
    for (const [what, attack, status] of attacks) {
      assert.equal((await attack()).status, status, what);
      assert.deepEqual(await seen(d.hkey), before, `${what} changed nothing`);
    }
    // Within the window the drone's clock may be off a little, either way.
    assert.equal((await d.readAssignment({ skew: -250 })).body.build, BUILD);
    assert.equal((await d.readAssignment({ skew: 250 })).body.build, BUILD);
    assert.equal((await stranger.readAssignment()).body.build, null, "the stranger's drone sees nothing of A's");
  });

  test("a stranger with only the key neither takes nor holds a drone", async () => {
    const d = new TestDrone(s, key());
    assert.equal((await claim(s, a, wsA, d)).status, 200);
    assert.equal((await s.post("builds/assign/", a, { workspace: wsA, hkey: d.hkey, build: BUILD })).status, 200);
    const before = await seen(d.hkey);
    const forged = new TestDrone(s, d.hkey); // plays the drone without ever reaching it: it holds no credential of A's

    const started = await s.post("drones/claim/", b, { workspace: wsB, hkey: d.hkey });
    assert.equal(started.status, 200);
    assert.equal(started.body.held_elsewhere, true);
    const { proof } = forged.provision(started.body.credential, started.body.nonce);
    const confirm = (over: Record<string, unknown>) =>
      s.post("drones/claim/confirm/", b, { workspace: wsB, hkey: d.hkey, nonce: started.body.nonce, proof, handover: null, ...over });
    const attacks: [string, () => Promise<{ status: number; body: unknown }>, number, string][] = [
      ["no handover from the drone", () => confirm({}), 409, "droneInAnotherWorkspace"],
      ["a handover signed with a guessed credential", () => confirm({ handover: new TestDrone(s, d.hkey).provision(randomBytes(32).toString("base64url"), started.body.nonce).proof }), 403, "forbidden"],
      ["a proof that is not the new credential's", () => confirm({ proof: "0".repeat(64) }), 403, "forbidden"],
      ["the claim of another workspace", () => s.post("drones/claim/confirm/", a, { workspace: wsA, hkey: d.hkey, nonce: started.body.nonce, proof, handover: null }), 404, "notFound"],
      ["an unknown claim", () => confirm({ nonce: "nothing-like-this-was-issued" }), 404, "notFound"],
      ["assigning a build to the drone", () => s.post("builds/assign/", b, { workspace: wsB, hkey: d.hkey, build: OTHER_BUILD }), 409, "droneInAnotherWorkspace"],
      ["releasing the drone", () => s.post("drones/release/", b, { workspace: wsB, hkey: d.hkey }), 404, "notFound"],
      ["signing as the drone with the stranger's credential", () => forged.readAssignment(), 401, "not authorised"],
    ];
    for (const [what, attack, status, error] of attacks) {
      const r = await attack();
      assert.deepEqual([r.status, r.body], [status, { error }], what);
      assert.deepEqual(await seen(d.hkey), before, `${what} changed nothing`);
    }
    assert.deepEqual((await s.get("drones/claimed/", b, { workspace: wsB, hkeys: d.hkey })).body.claimed, {});
    assert.equal((await d.readAssignment()).body.build, BUILD, "A's drone still speaks");
  });

  test("re-claiming through the drone moves it, and the first workspace's credential stops at once", async () => {
    const d = new TestDrone(s, key());
    assert.equal((await claim(s, a, wsA, d)).status, 200);
    assert.equal((await s.post("builds/assign/", a, { workspace: wsA, hkey: d.hkey, build: BUILD })).status, 200);
    const firstCredential = d.credential;
    // B reaches the drone: the drone hands over, signing with what it held.
    assert.deepEqual((await claim(s, b, wsB, d)).body, { ok: true });
    const old = new TestDrone(s, d.hkey);
    old.credential = firstCredential;
    assert.equal((await old.readAssignment()).status, 401);
    assert.deepEqual(await seen(d.hkey), { assigned: null, installed: null, events: 0, claimedBy: null }, "A lost the drone and its assignment");
    assert.equal((await d.readAssignment()).body.build, null, "A's assignment does not follow the drone");
    assert.equal((await s.post("builds/assign/", a, { workspace: wsA, hkey: d.hkey, build: BUILD })).body.error, "droneInAnotherWorkspace");
    assert.equal((await s.post("builds/assign/", b, { workspace: wsB, hkey: d.hkey, build: OTHER_BUILD })).status, 200);
    assert.equal((await d.readAssignment()).body.build, OTHER_BUILD);
    const feedA = (await s.get("activity/", a, { workspace: wsA })).body.activity;
    assert.ok(feedA.some((x: { title: string }) => x.title.endsWith("claimed by another workspace")), "A is told");

    // B lets it go: then A claims it again without the drone's handover of B's credential.
    assert.equal((await s.post("drones/release/", b, { workspace: wsB, hkey: d.hkey })).status, 200);
    assert.equal((await d.readAssignment()).status, 401, "a released drone's credential is void");
    const fresh = new TestDrone(s, d.hkey); // as if reset: it holds nothing to hand over
    assert.equal((await claim(s, a, wsA, fresh)).status, 200);
    assert.equal((await seen(d.hkey)).claimedBy, "anna@example.org");
  });

  test("a claim waits ten minutes for its proofs, and only the newest one counts", async () => {
    const d = new TestDrone(s, key());
    const first = await s.post("drones/claim/", a, { workspace: wsA, hkey: d.hkey });
    const second = await s.post("drones/claim/", a, { workspace: wsA, hkey: d.hkey });
    assert.notEqual(first.body.credential, second.body.credential);
    const p1 = new TestDrone(s, d.hkey).provision(first.body.credential, first.body.nonce);
    let r = await s.post("drones/claim/confirm/", a, { workspace: wsA, hkey: d.hkey, nonce: first.body.nonce, ...p1 });
    assert.deepEqual([r.status, r.body], [404, { error: "notFound" }], "replaced by the newer claim");
    await s.advance(601);
    const p2 = new TestDrone(s, d.hkey).provision(second.body.credential, second.body.nonce);
    r = await s.post("drones/claim/confirm/", a, { workspace: wsA, hkey: d.hkey, nonce: second.body.nonce, ...p2 });
    assert.deepEqual([r.status, r.body], [404, { error: "notFound" }], "expired");
    assert.deepEqual((await s.get("drones/claimed/", a, { workspace: wsA, hkeys: d.hkey })).body.claimed, {});
  });

  test("who may claim", async () => {
    const viewer = await s.signUp("viewer@example.org");
    assert.equal((await s.post("invite/", a, { email: "viewer@example.org", workspace: wsA, role: "viewer" })).body.joined_now, true);
    assert.equal((await s.post("policy/save/", a, { workspace: wsA, overrides: { "drones:viewer": false } })).status, 200);
    const hkey = key();
    const cases: [string, string | undefined, unknown, number][] = [
      ["no sign-in", undefined, { workspace: wsA, hkey }, 401],
      ["without the drones permission", viewer, { workspace: wsA, hkey }, 403],
      ["not a member", b, { workspace: wsA, hkey }, 403],
      ["not a hardware key", a, { workspace: wsA, hkey: "abc" }, 400],
    ];
    for (const [what, token, body, status] of cases) assert.equal((await s.post("drones/claim/", token, body)).status, status, what);
  });
});

describe("drone requests have their own limit", () => {
  let s: Running;
  before(async () => {
    s = await start(["--drone-rate-drone", "3", "--drone-rate-ip", "8"]);
  });
  after(() => s.stop());

  test("a drone over its allowance, and an address over its own", async () => {
    const token = await s.signUp("limits@example.org");
    const ws = await s.personalCode(token);
    const d = new TestDrone(s, key());
    assert.equal((await claim(s, token, ws, d)).status, 200);
    const statuses: number[] = [];
    for (let i = 0; i < 4; i++) statuses.push((await d.readAssignment()).status);
    assert.deepEqual(statuses, [200, 200, 200, 429]);
    // Unproven requests count against the address only; once it is spent, nothing more is looked at.
    const rest: number[] = [];
    for (let i = 0; i < 5; i++) rest.push((await d.readAssignment({ credential: null })).status);
    assert.deepEqual(rest, [401, 401, 401, 401, 429]);
  });
});
