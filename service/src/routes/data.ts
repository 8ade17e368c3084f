import { createHmac } from "node:crypto";
import type { FastifyInstance } from "fastify";
import type { AssignedAnswer, InstalledAnswer } from "../api.js";
import { checkBy, clientIp, member, type Deps } from "../context.js";
import { fail } from "../errors.js";
import { route } from "../route.js";
import { count, hkey, host, keyList, list, nullable, obj, optional, splitKeys, str } from "../validate.js";

const WS = str({ max: 100 });
const BY = optional(str({ max: 320 }));
const BUILD = str({ min: 1, max: 300 });

const LIMITED = obj({ workspace: WS, limit: count(), by: BY });
const KEYED = obj({ workspace: WS, hkeys: optional(keyList()), by: BY });

/** "limit" of a query clamped to 1..max; the default when absent. */
function limitOf(v: number | undefined, dflt: number, max: number): number {
  return v === undefined ? dflt : Math.min(Math.max(v, 1), max);
}

export function dataRoutes(app: FastifyInstance, d: Deps): void {
  // ---------------------------------------------------------------- activity

  route(app, d, "GET activity/", { auth: "token", query: LIMITED }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "activity");
    const rows = await d.store.activity(ws.id, limitOf(q.limit, 300, 1000));
    return {
      activity: rows.map((a) => ({
        id: String(a.id), kind: a.kind, level: a.level, title: a.title, detail: a.detail, tags: a.tags, by: a.by, at: d.clock.iso(a.at),
      })),
    };
  });

  // Every member may add to the log, even one who may not read it: the log is the workspace's record of what was done.
  route(app, d, "POST activity/record/", {
    auth: "token",
    body: obj({
      kind: str({ min: 1, max: 40 }), level: str({ min: 1, max: 10 }), title: str({ min: 1, max: 300 }),
      detail: optional(str({ max: 2000 })), tags: optional(list(str({ max: 100 }), 20)), workspace: WS, by: BY,
    }),
  }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace);
    await d.store.addActivity(ws.id, {
      kind: b.kind, level: b.level, title: b.title, detail: b.detail ?? "", tags: b.tags ?? [], by: c.account.email, at: d.clock.now(),
    });
    return { ok: true };
  });

  route(app, d, "GET events/", { auth: "token", query: LIMITED }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "activity");
    const rows = await d.store.downloadEvents(ws.id, limitOf(q.limit, 500, 1000));
    return {
      events: rows.map((e) => ({
        id: String(e.id), build: e.build, hkey: e.hkey, ip: e.ip, city: e.city, country: e.country, workspace: ws.code, at: d.clock.iso(e.at),
      })),
    };
  });

  // ---------------------------------------------------------------- builds

  route(app, d, "GET builds/", { auth: "token" }, async () => {
    return { builds: d.catalogue.list().map(({ url: _url, ...b }) => b) };
  });

  route(app, d, "GET builds/installed/", { auth: "token", query: KEYED }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "drones");
    const installed: InstalledAnswer["installed"] = {};
    for (const r of await d.store.installed(ws.id, splitKeys(q.hkeys))) installed[r.hkey] = { build: r.build, at: d.clock.iso(r.at) };
    return { installed };
  });

  route(app, d, "POST builds/installed/", { auth: "token", body: obj({ workspace: WS, hkey: hkey(), build: BUILD, by: BY }) }, async ({ who: c, body: b, req }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    const now = d.clock.now();
    await d.store.setInstalled(ws.id, b.hkey, b.build, now);
    await d.store.addDownloadEvent(ws.id, { build: b.build, hkey: b.hkey, ip: clientIp(req), city: null, country: null, at: now });
    return { ok: true };
  });

  // ---------------------------------------------------------------- builds assigned to drones

  route(app, d, "POST builds/assign/", { auth: "token", body: obj({ workspace: WS, hkey: hkey(), build: nullable(BUILD), by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    if (b.build === null) {
      await d.store.deleteAssignment(b.hkey, ws.id);
      return { ok: true };
    }
    if (!d.catalogue.find(b.build)) fail("notFound");
    const now = d.clock.now();
    const row = { hkey: b.hkey, workspaceId: ws.id, build: b.build, by: c.account.email, at: now };
    if (!(await d.store.putAssignment(row))) {
      // Which of the two refusals tells a member only whether to claim the drone, never who holds it.
      fail((await d.store.claim(b.hkey)) ? "droneInAnotherWorkspace" : "droneNotClaimed");
    }
    return { ok: true };
  });

  route(app, d, "GET builds/assigned/", { auth: "token", query: KEYED }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "drones");
    const assigned: AssignedAnswer["assigned"] = {};
    for (const a of await d.store.assignments(ws.id, splitKeys(q.hkeys))) {
      assigned[a.hkey] = { build: a.build, by: a.by, at: d.clock.iso(a.at) };
    }
    return { assigned };
  });

  // The drone's own two requests are signed with the credential it was given when its
  // workspace claimed it; they see and change only that workspace's assignment.
  route(app, d, "GET builds/assignment/", { auth: "drone", query: obj({ hkey: optional(hkey()) }) }, async ({ who: claim, query: q }) => {
    if (q.hkey !== undefined && q.hkey !== claim.hkey) fail("forbidden");
    const a = await d.store.assignment(claim.hkey);
    const live = a && a.workspaceId === claim.workspaceId ? a : undefined;
    const build = live ? d.catalogue.find(live.build) : undefined;
    return { hkey: claim.hkey, build: live?.build ?? null, released: build?.released ?? null, url: build?.url ?? null };
  });

  route(app, d, "POST builds/assignment/installed/", { auth: "drone", body: obj({ hkey: hkey(), build: BUILD }) }, async ({ who: claim, body: b, req }) => {
    if (b.hkey !== claim.hkey) fail("forbidden");
    const now = d.clock.now();
    if (!(await d.store.completeAssignment(claim.hkey, claim.workspaceId, b.build, { ip: clientIp(req), at: now }))) fail("notFound");
    return { ok: true };
  });

  // ---------------------------------------------------------------- public drone addresses

  route(app, d, "GET drones/public/", { auth: "token", query: obj({ workspace: WS, by: BY }) }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "drones");
    return { drones: await d.store.publicDrones(ws.id) };
  });

  route(app, d, "POST drones/public/", {
    auth: "token",
    body: obj({ workspace: WS, address: host(), key: optional(nullable(hkey())), by: BY }),
  }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    return d.store.putPublicDrone(ws.id, b.address, b.key ?? null, c.account.id, d.clock.now());
  });

  route(app, d, "POST drones/public/delete/", { auth: "token", body: obj({ workspace: WS, address: host(), by: BY }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    if (!(await d.store.deletePublicDrone(ws.id, b.address))) fail("notFound");
    return { ok: true };
  });

  // ---------------------------------------------------------------- drone names (the caller's own)

  route(app, d, "GET drones/names/", { auth: "token", query: obj({ keys: optional(keyList()) }) }, async ({ who: c, query: q }) => {
    return { names: await d.store.droneNames(c.account.id, splitKeys(q.keys)) };
  });

  route(app, d, "POST drones/:hkey/name/", {
    auth: "token",
    params: obj({ hkey: hkey() }),
    body: obj({ name: str({ max: 100, trim: true }) }),
  }, async ({ who: c, params: p, body: b }) => {
    await d.store.setDroneName(c.account.id, p.hkey, b.name === "" ? null : b.name);
    return { ok: true };
  });

  // ---------------------------------------------------------------- flight records

  route(app, d, "POST cloud/records-session/", { auth: "token", body: obj({ key_id: str({ min: 1, max: 128, trim: true }) }) }, async ({ who: c, body: b }) => {
    const secret = process.env.VUZI_RECORDS_SECRET;
    if (!d.opts.recordsPortal || !secret) return {};
    // A short-lived link the portal can check with the shared secret.
    const exp = Math.floor(d.clock.now() / 1000) + 300;
    const payload = `${b.key_id}|${c.account.email}|${exp}`;
    const sig = createHmac("sha256", secret).update(payload).digest("base64url");
    const url = new URL(d.opts.recordsPortal);
    url.searchParams.set("key_id", b.key_id);
    url.searchParams.set("email", c.account.email);
    url.searchParams.set("exp", String(exp));
    url.searchParams.set("sig", sig);
    return { url: url.toString() };
  });
}
