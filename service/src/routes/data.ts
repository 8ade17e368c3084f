import { createHmac } from "node:crypto";
import type { FastifyInstance } from "fastify";
import type {
  ActivityAnswer, AddPublicDroneAnswer, AssignBuildRequest, AssignedAnswer, BuildsAnswer, DroneAssignmentAnswer, DroneInstalledRequest, DroneNamesAnswer, EventsAnswer, InstalledAnswer, OkAnswer,
  PublicDronesAnswer, RecordsSessionAnswer, AddPublicDroneRequest, DeletePublicDroneRequest, RecordActivityRequest, RecordsSessionRequest, ReportInstalledRequest, SetDroneNameRequest,
} from "../api.js";
import { caller, checkBy, clientIp, member, type Deps } from "../context.js";
import { droneCaller } from "../drone-auth.js";
import { fail } from "../errors.js";
import { hkey, isHkey, list, normHost, nullable, obj, optional, parse, str } from "../validate.js";

const WS = str({ max: 100 });
const BY = optional(str({ max: 320 }));
const BUILD = str({ min: 1, max: 300 });

/** "limit" of a query: a whole number, clamped to 1..max; the default when absent. */
function limitOf(v: string | undefined, dflt: number, max: number): number {
  if (v === undefined || v === "") return dflt;
  if (!/^[0-9]{1,9}$/.test(v)) fail("requestRejected");
  return Math.min(Math.max(Number(v), 1), max);
}

/** A comma list of hardware keys; undefined when absent. */
function keysOf(v: string | undefined): string[] | undefined {
  if (v === undefined) return undefined;
  const keys = [...new Set(v.split(",").map((k) => k.trim().toLowerCase()).filter((k) => k !== ""))];
  if (keys.length > 1000 || !keys.every(isHkey)) fail("requestRejected");
  return keys;
}

export function dataRoutes(app: FastifyInstance, d: Deps): void {
  // ---------------------------------------------------------------- activity

  app.get("/api/v1/activity/", async (req): Promise<ActivityAnswer> => {
    const c = await caller(d, req);
    const q = parse(obj({ workspace: WS, limit: optional(str({ max: 12 })), by: BY }), req.query);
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
  app.post("/api/v1/activity/record/", async (req): Promise<OkAnswer> => {
    const c = await caller(d, req);
    const b: RecordActivityRequest = parse(obj({
      kind: str({ min: 1, max: 40 }), level: str({ min: 1, max: 10 }), title: str({ min: 1, max: 300 }),
      detail: optional(str({ max: 2000 })), tags: optional(list(str({ max: 100 }), 20)), workspace: WS, by: BY,
    }), req.body);
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace);
    await d.store.addActivity(ws.id, {
      kind: b.kind, level: b.level, title: b.title, detail: b.detail ?? "", tags: b.tags ?? [], by: c.account.email, at: d.clock.now(),
    });
    return { ok: true };
  });

  app.get("/api/v1/events/", async (req): Promise<EventsAnswer> => {
    const c = await caller(d, req);
    const q = parse(obj({ workspace: WS, limit: optional(str({ max: 12 })), by: BY }), req.query);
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

  app.get("/api/v1/builds/", async (req): Promise<BuildsAnswer> => {
    await caller(d, req);
    return { builds: d.catalogue.list().map(({ url: _url, ...b }) => b) };
  });

  app.get("/api/v1/builds/installed/", async (req): Promise<InstalledAnswer> => {
    const c = await caller(d, req);
    const q = parse(obj({ workspace: WS, hkeys: optional(str({ max: 40_000 })), by: BY }), req.query);
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "drones");
    const installed: InstalledAnswer["installed"] = {};
    for (const r of await d.store.installed(ws.id, keysOf(q.hkeys))) installed[r.hkey] = { build: r.build, at: d.clock.iso(r.at) };
    return { installed };
  });

  app.post("/api/v1/builds/installed/", async (req): Promise<OkAnswer> => {
    const c = await caller(d, req);
    const b: ReportInstalledRequest = parse(obj({ workspace: WS, hkey: hkey(), build: str({ min: 1, max: 300 }), by: BY }), req.body);
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    const now = d.clock.now();
    await d.store.setInstalled(ws.id, b.hkey, b.build, now);
    await d.store.addDownloadEvent(ws.id, { build: b.build, hkey: b.hkey, ip: clientIp(req), city: null, country: null, at: now });
    return { ok: true };
  });

  // ---------------------------------------------------------------- builds assigned to drones

  app.post("/api/v1/builds/assign/", async (req): Promise<OkAnswer> => {
    const c = await caller(d, req);
    const b: AssignBuildRequest = parse(obj({ workspace: WS, hkey: hkey(), build: nullable(BUILD), by: BY }), req.body);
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

  app.get("/api/v1/builds/assigned/", async (req): Promise<AssignedAnswer> => {
    const c = await caller(d, req);
    const q = parse(obj({ workspace: WS, hkeys: optional(str({ max: 40_000 })), by: BY }), req.query);
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "drones");
    const assigned: AssignedAnswer["assigned"] = {};
    for (const a of await d.store.assignments(ws.id, keysOf(q.hkeys))) {
      assigned[a.hkey] = { build: a.build, by: a.by, at: d.clock.iso(a.at) };
    }
    return { assigned };
  });

  // The drone's own two requests are signed with the credential it was given when its
  // workspace claimed it; they see and change only that workspace's assignment.
  app.get("/api/v1/builds/assignment/", async (req): Promise<DroneAssignmentAnswer> => {
    const claim = await droneCaller(d, req);
    const q = parse(obj({ hkey: optional(hkey()) }), req.query);
    if (q.hkey !== undefined && q.hkey !== claim.hkey) fail("forbidden");
    const a = await d.store.assignment(claim.hkey);
    const live = a && a.workspaceId === claim.workspaceId ? a : undefined;
    const build = live ? d.catalogue.find(live.build) : undefined;
    return { hkey: claim.hkey, build: live?.build ?? null, released: build?.released ?? null, url: build?.url ?? null };
  });

  app.post("/api/v1/builds/assignment/installed/", async (req): Promise<OkAnswer> => {
    const claim = await droneCaller(d, req);
    const b: DroneInstalledRequest = parse(obj({ hkey: hkey(), build: BUILD }), req.body);
    if (b.hkey !== claim.hkey) fail("forbidden");
    const now = d.clock.now();
    if (!(await d.store.completeAssignment(claim.hkey, claim.workspaceId, b.build, { ip: clientIp(req), at: now }))) fail("notFound");
    return { ok: true };
  });

  // ---------------------------------------------------------------- public drone addresses

  app.get("/api/v1/drones/public/", async (req): Promise<PublicDronesAnswer> => {
    const c = await caller(d, req);
    const q = parse(obj({ workspace: WS, by: BY }), req.query);
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "drones");
    return { drones: await d.store.publicDrones(ws.id) };
  });

  app.post("/api/v1/drones/public/", async (req): Promise<AddPublicDroneAnswer> => {
    const c = await caller(d, req);
    const b: AddPublicDroneRequest = parse(obj({ workspace: WS, address: str({ max: 300 }), key: optional(nullable(hkey())), by: BY }), req.body);
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    const address = normHost(b.address) ?? fail("requestRejected");
    return d.store.putPublicDrone(ws.id, address, b.key ?? null, c.account.id, d.clock.now());
  });

  app.post("/api/v1/drones/public/delete/", async (req): Promise<OkAnswer> => {
    const c = await caller(d, req);
    const b: DeletePublicDroneRequest = parse(obj({ workspace: WS, address: str({ max: 300 }), by: BY }), req.body);
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    const address = normHost(b.address) ?? fail("requestRejected");
    if (!(await d.store.deletePublicDrone(ws.id, address))) fail("notFound");
    return { ok: true };
  });

  // ---------------------------------------------------------------- drone names (the caller's own)

  app.get("/api/v1/drones/names/", async (req): Promise<DroneNamesAnswer> => {
    const c = await caller(d, req);
    const q = parse(obj({ keys: optional(str({ max: 40_000 })) }), req.query);
    return { names: await d.store.droneNames(c.account.id, keysOf(q.keys)) };
  });

  app.post("/api/v1/drones/:hkey/name/", async (req): Promise<OkAnswer> => {
    const c = await caller(d, req);
    const key = parse(obj({ hkey: hkey() }), req.params).hkey;
    const b: SetDroneNameRequest = parse(obj({ name: str({ max: 100, trim: true }) }), req.body);
    await d.store.setDroneName(c.account.id, key, b.name === "" ? null : b.name);
    return { ok: true };
  });

  // ---------------------------------------------------------------- flight records

  app.post("/api/v1/cloud/records-session/", async (req): Promise<RecordsSessionAnswer> => {
    const c = await caller(d, req);
    const b: RecordsSessionRequest = parse(obj({ key_id: str({ min: 1, max: 128, trim: true }) }), req.body);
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
