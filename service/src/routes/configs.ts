import { randomBytes } from "node:crypto";
import type { FastifyInstance } from "fastify";
import { checkBy, member, type Deps } from "../context.js";
import { fail } from "../errors.js";
import { route } from "../route.js";
import { nullable, obj, optional, record, str } from "../validate.js";

// Settings that identify one drone or hold its secrets: never kept in a
// configuration that is meant for other drones, whatever a client sends.
const HELD_BACK = ["manage.hash", "manage.serial", "manage.uuid", "vision_gps.start_latitude", "vision_gps.start_longitude"];

export function shareable(settings: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(settings)) {
    if (!HELD_BACK.some((h) => k === h || k.startsWith(`${h}.`))) out[k] = v;
  }
  return out;
}

export function configRoutes(app: FastifyInstance, d: Deps): void {
  route(app, d, "GET configs/", { auth: "token", query: obj({ workspace: str({ max: 100 }), by: optional(str({ max: 320 })) }) }, async ({ who: c, query: q }) => {
    checkBy(c, q.by);
    const { ws } = await member(d, c, q.workspace, "drones");
    return { configs: (await d.store.configs(ws.id)).map((r) => ({ id: r.id, name: r.name, settings: r.settings })) };
  });

  route(app, d, "POST configs/save/", {
    auth: "token",
    body: obj({
      workspace: str({ max: 100 }),
      id: optional(nullable(str({ max: 100 }))),
      name: str({ min: 1, max: 100, trim: true }),
      settings: record(str({ max: 4000 }), { maxKeys: 500 }),
      by: optional(str({ max: 320 })),
    }),
  }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const { ws } = await member(d, c, b.workspace, "drones");
    let id = b.id ?? null;
    if (id !== null) {
      const old = await d.store.config(id);
      if (!old || old.workspaceId !== ws.id) fail("no such configuration");
    } else {
      id = `cfg-${randomBytes(9).toString("base64url")}`;
    }
    await d.store.putConfig({ id, workspaceId: ws.id, name: b.name, settings: shareable(b.settings), updatedAt: d.clock.now() });
    return { id, name: b.name };
  });

  route(app, d, "POST configs/delete/", { auth: "token", body: obj({ id: str({ max: 100 }), by: optional(str({ max: 320 })) }) }, async ({ who: c, body: b }) => {
    checkBy(c, b.by);
    const cfg = await d.store.config(b.id);
    const ws = cfg && (await d.store.workspaceById(cfg.workspaceId));
    // Someone else's configuration reads as missing, not as forbidden: ids are not to be probed.
    if (!cfg || !ws || !(await d.store.role(ws.id, c.account.id))) fail("no such configuration");
    await member(d, c, ws.code, "drones");
    await d.store.deleteConfig(cfg.id);
    return { ok: true };
  });
}
