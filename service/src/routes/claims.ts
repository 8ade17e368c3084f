// Claiming a drone binds it to one workspace. The service issues a new
// credential; the desktop, which can reach the drone, hands it over on the
// drone's own network; the drone answers with proofs that the desktop relays
// here. A drone that a workspace holds moves only with a proof signed by the
// credential it held, which only the drone (or that workspace's release) gives.
import type { FastifyInstance } from "fastify";
import type { ClaimedAnswer } from "../api.js";
import { checkBy, member, type Deps } from "../context.js";
import { CLAIM_TTL_MS, claimProof, credentialDigest, newClaimNonce, newCredential, sameSignature } from "../drone-auth.js";
import { fail } from "../errors.js";
import { route } from "../route.js";
import { hkey, keyList, nullable, obj, optional, splitKeys, str } from "../validate.js";

const WS = str({ max: 100 });
const BY = optional(str({ max: 320 }));
const SIG = str({ max: 64 });

/** The short name a drone goes by in the activity feed, as the page shows hardware keys. */
function shortKey(hkey: string): string {
  return hkey.slice(0, 8).toUpperCase();
}

export function claimRoutes(app: FastifyInstance, d: Deps): void {
  route(app, d, "POST drones/claim/", { auth: "token", body: obj({ workspace: WS, hkey: hkey(), by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    const credential = newCredential();
    const nonce = newClaimNonce();
    const expiresAt = d.clock.now() + CLAIM_TTL_MS;
    await d.store.putPendingClaim({
      nonce, hkey: b.hkey, workspaceId: ws.id, keyDigest: credentialDigest(credential), by: c.account.email, expiresAt,
    });
    const held = await d.store.claim(b.hkey);
    return { hkey: b.hkey, credential, nonce, expires_at: d.clock.iso(expiresAt), held_elsewhere: !!held && held.workspaceId !== ws.id };
  });

  route(app, d, "POST drones/claim/confirm/", {
    auth: "token",
    body: obj({ workspace: WS, hkey: hkey(), nonce: str({ min: 1, max: 64 }), proof: SIG, handover: nullable(SIG), by: BY }),
  }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    const now = d.clock.now();
    const p = await d.store.pendingClaim(b.nonce);
    if (!p || p.workspaceId !== ws.id || p.hkey !== b.hkey || p.expiresAt <= now) fail("notFound");
    // The drone took the new credential ...
    if (!sameSignature(b.proof, claimProof(p.keyDigest, p.hkey, p.nonce))) fail("forbidden");
    // ... and, when a workspace holds it, gave up the one it held: only the drone itself can sign that.
    const held = await d.store.claim(p.hkey);
    if (held) {
      if (b.handover === null) fail(held.workspaceId === ws.id ? "forbidden" : "droneInAnotherWorkspace");
      if (!sameSignature(b.handover, claimProof(held.keyDigest, p.hkey, p.nonce))) fail("forbidden");
    }
    const tags = [shortKey(p.hkey)];
    const done = await d.store.completeClaim(p.nonce, held?.keyDigest ?? null, now,
      { kind: "device", level: "ok", title: `Drone ${shortKey(p.hkey)} claimed`, detail: `Claimed for ${ws.name}`, tags, by: c.account.email, at: now },
      { kind: "device", level: "warn", title: `Drone ${shortKey(p.hkey)} claimed by another workspace`, detail: "Its credential was replaced on the drone", tags, by: c.account.email, at: now });
    // Someone else moved the drone between the checks and now: this claim is void.
    if (!done) fail("notFound");
    return { ok: true };
  });

  route(app, d, "POST drones/release/", { auth: "token", body: obj({ workspace: WS, hkey: hkey(), by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    if (!(await d.store.releaseClaim(b.hkey, ws.id))) fail("notFound");
    await d.store.addActivity(ws.id, {
      kind: "device", level: "info", title: `Drone ${shortKey(b.hkey)} released`, detail: "", tags: [shortKey(b.hkey)], by: c.account.email, at: d.clock.now(),
    });
    return { ok: true };
  });

  route(app, d, "GET drones/claimed/", { auth: "token", query: obj({ workspace: WS, hkeys: optional(keyList()), by: BY }) }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "drones");
    const claimed: ClaimedAnswer["claimed"] = {};
    for (const r of await d.store.claims(ws.id, splitKeys(q.hkeys))) claimed[r.hkey] = { by: r.by, at: d.clock.iso(r.at) };
    return { claimed };
  });
}
