// The workspace service of sample mode, in memory: the sample workspaces, members, builds,
// activity, notifications, drone names and saved configurations. What an operator changes here
// (names, configurations, read marks, activity) lasts as long as the page. A request it holds
// nothing for fails as a service out of reach, as it always did in sample mode.

import type { Transport } from "../workspace/client";
import { SAMPLE_OPERATION_FAILURE, SAMPLE_BUILDS, SAMPLE_CONFIGS, SAMPLE_INVITATIONS, SAMPLE_MEMBERS, SAMPLE_WORKSPACES, sampleActivity, sampleFleet, sampleNotifications } from "../model/sample";
import type {
  ActivityAnswer,
  ActivityEntry,
  BuildsAnswer,
  ConfigsAnswer,
  DroneNamesAnswer,
  EventsAnswer,
  InstalledAnswer,
  MarkReadAnswer,
  MembersAnswer,
  Notification,
  NotificationsAnswer,
  OkAnswer,
  PolicyAnswer,
  RecordActivityRequest,
  SaveConfigAnswer,
  SavedConfig,
  WorkspacesAnswer,
} from "../model/service";

export const SAMPLE_SERVICE_URL = "http://sample.invalid";

/** One request as the sample service reads it. */
export interface SampleRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  body: Record<string, unknown>;
}

/** An answer with its status (200 unless given), or null: the service is out of reach. */
export type SampleAnswer = { status?: number; body: unknown } | null;

const ok = (body: unknown): SampleAnswer => ({ body });

/** The sample service's state and its answers; `now` dates the activity and notifications. */
export function sampleService(now: Date = new Date()) {
  const names: Record<string, string> = { ...sampleFleet().names };
  const notices: Notification[] = sampleNotifications(now);
  const configs: SavedConfig[] = SAMPLE_CONFIGS.map((c) => ({ ...c, settings: { ...c.settings } }));
  let nextConfig = configs.length + 1;
  const recorded = new Map<string, ActivityEntry[]>();
  let nextRecord = 1;
  const activity: ActivityEntry[] = sampleActivity(now).map((r) => ({
    id: r.id,
    kind: r.kind,
    level: r.level,
    title: r.title,
    detail: r.detail,
    tags: r.tags,
    by: "",
    at: new Date(r.at).toISOString(),
  }));

  const team = (ws: string | null) => !SAMPLE_WORKSPACES.find((w) => w.code === ws)?.personal;
  const text = (v: unknown) => (typeof v === "string" ? v : "");

  const routes: Record<string, (r: SampleRequest) => SampleAnswer> = {
    "GET workspaces/": () => ok({ known: true, workspaces: SAMPLE_WORKSPACES } satisfies WorkspacesAnswer),
    "GET policy/": (r) => ok({ workspace: r.query.get("workspace") ?? "", overrides: {}, my_role: "Owner", owner: SAMPLE_MEMBERS[0].email } satisfies PolicyAnswer),
    "GET members/": (r) => {
      const all = team(r.query.get("workspace"));
      return ok({ members: all ? SAMPLE_MEMBERS : SAMPLE_MEMBERS.slice(0, 1), invitations: all ? SAMPLE_INVITATIONS : [] } satisfies MembersAnswer);
    },
    "GET builds/": () => ok({ builds: SAMPLE_BUILDS } satisfies BuildsAnswer),
    "GET builds/installed/": () => ok({ installed: {} } satisfies InstalledAnswer),
    "GET events/": () => ok({ events: [] } satisfies EventsAnswer),
    "GET activity/": (r) => ok({ activity: [...(recorded.get(r.query.get("workspace") ?? "") ?? []), ...activity] } satisfies ActivityAnswer),
    "POST activity/record/": (r) => {
      const b = r.body as Partial<RecordActivityRequest>;
      const ws = text(b.workspace);
      const entry: ActivityEntry = {
        id: `recorded-${nextRecord++}`,
        kind: text(b.kind),
        level: text(b.level),
        title: text(b.title),
        detail: text(b.detail),
        tags: Array.isArray(b.tags) ? b.tags.filter((t): t is string => typeof t === "string") : [],
        by: "",
        at: new Date().toISOString(),
      };
      recorded.set(ws, [entry, ...(recorded.get(ws) ?? [])]);
      return ok({ ok: true } satisfies OkAnswer);
    },
    "GET notifications/": () => ok({ notifications: notices.map((n) => ({ ...n })), unread: notices.filter((n) => !n.read).length } satisfies NotificationsAnswer),
    "POST notifications/read/": (r) => {
      const ids = Array.isArray(r.body.ids) ? new Set(r.body.ids) : null;
      let marked = 0;
      for (const n of notices) {
        if ((ids && !ids.has(n.id)) || n.read) continue;
        n.read = true;
        marked++;
      }
      return ok({ ok: true, marked } satisfies MarkReadAnswer);
    },
    "GET drones/names/": () => ok({ names: { ...names } } satisfies DroneNamesAnswer),
    "GET configs/": () => ok({ configs: configs.map((c) => ({ ...c, settings: { ...c.settings } })) } satisfies ConfigsAnswer),
    "POST configs/save/": (r) => {
      const id = text(r.body.id);
      const settings = (r.body.settings ?? {}) as Record<string, string>;
      const name = text(r.body.name);
      const at = configs.findIndex((c) => c.id === id);
      const saved: SavedConfig = { id: at >= 0 ? id : `cfg-${nextConfig++}`, name, settings: { ...settings } };
      if (at >= 0) configs[at] = saved;
      else configs.push(saved);
      return ok({ id: saved.id, name } satisfies SaveConfigAnswer);
    },
    "POST configs/delete/": (r) => {
      const at = configs.findIndex((c) => c.id === r.body.id);
      if (at < 0) return { status: 404, body: { error: "no such configuration" } };
      configs.splice(at, 1);
      return ok({ ok: true } satisfies OkAnswer);
    },
    // Nothing installs in sample mode: the build is not assigned, and the install fails at once.
    "POST builds/assign/": () => ({ status: 403, body: { error: SAMPLE_OPERATION_FAILURE } }),
    "POST auth/logout/": () => ok({ ok: true } satisfies OkAnswer),
  };

  const answer = (r: SampleRequest): SampleAnswer => {
    const named = /^drones\/([^/]+)\/name\/$/.exec(r.path);
    if (r.method === "POST" && named) {
      const key = decodeURIComponent(named[1]).toLowerCase();
      const name = text(r.body.name).trim();
      if (name) names[key] = name;
      else delete names[key];
      return ok({ ok: true } satisfies OkAnswer);
    }
    return routes[`${r.method} ${r.path}`]?.(r) ?? null;
  };

  return { answer };
}

/** The sample service as the workspace client's transport: requests never leave the page. */
export function sampleTransport(now: Date = new Date()): Transport {
  const service = sampleService(now);
  return {
    base: () => SAMPLE_SERVICE_URL,
    token: () => null,
    // Sample mode claims nothing: every drone may be installed, and none is marked claimed.
    claims: false,
    fetch: (async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = new URL(String(input));
      let body: Record<string, unknown> = {};
      try {
        body = init?.body ? (JSON.parse(String(init.body)) as Record<string, unknown>) : {};
      } catch {
        body = {};
      }
      const req: SampleRequest = { method: init?.method ?? "GET", path: url.pathname.replace(/^\/api\/v1\//, ""), query: url.searchParams, body };
      const a = service.answer(req);
      if (!a) throw new TypeError("Failed to fetch");
      return new Response(JSON.stringify(a.body), { status: a.status ?? 200, headers: { "Content-Type": "application/json" } });
    }) as typeof fetch,
  };
}
