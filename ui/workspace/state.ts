// The workspace state every page reads: the account's workspaces, the active one with its
// activity, builds, installed builds, members and policy. Loads follow the account: a
// different account starts from nothing, and answers of an older load never land.

import { createStore, useStore, type Store } from "../lib/store";
import { readRaw, writeRaw } from "../lib/storage";
import { navigate } from "../lib/router";
import type {
  Build,
  InstalledAnswer,
  InviteAnswer,
  Invitation,
  Member,
  Overrides,
  PolicyAnswer,
  AssignableRole,
  RoleLower,
  Role,
  WorkspaceEntry,
} from "../model/service";
import type { ActivityDraft, ActivityRecord } from "../model/types";
import { sessionStore, SESSION_KEY, type Session } from "./session";
import { ServiceError, get, post } from "./client";
import { byAddedNewestFirst } from "./display";
import { accountOf, activeKey, delivered, enqueue, readPending, writePending, type PendingRecord } from "./pending";
import { asRole } from "./policy";
import { fromActivity, fromDownload, localRecord, mergeByTime, notCarried } from "./records";

export type LoadState = "idle" | "loading" | "ready" | "error";

/** A build the workspace is offered; the first of each module is its latest. */
export interface OfferedBuild extends Build {
  latest: boolean;
}

export interface WorkspaceState {
  workspaces: WorkspaceEntry[];
  active: string | null;
  events: ActivityRecord[];
  /** Records made on this page that the workspace's list does not carry yet, newest first. */
  local: ActivityRecord[];
  builds: OfferedBuild[];
  installed: Record<string, { build: string }>;
  members: Member[];
  invitations: Invitation[];
  state: LoadState;
  error: string | null;
  /** Why the last load could not read the activity: the service was out of reach or failed. */
  unreachable: string | null;
}

export interface Policy {
  workspace: string | null;
  overrides: Overrides;
  myRole: Role | null;
  owner: string | null;
  loaded: boolean;
}

const EMPTY: WorkspaceState = { workspaces: [], active: null, events: [], local: [], builds: [], installed: {}, members: [], invitations: [], state: "idle", error: null, unreachable: null };
const NO_POLICY: Policy = { workspace: null, overrides: {}, myRole: null, owner: null, loaded: false };

/** The build list with the first build of each module marked latest. */
export function markLatest(builds: Build[]): OfferedBuild[] {
  const seen = new Set<string>();
  return builds.map((b) => {
    const latest = !seen.has(b.module);
    seen.add(b.module);
    return { ...b, latest };
  });
}

/** The workspace to make active: the one the account manages, else the first. */
export function chooseActive(list: WorkspaceEntry[], email: string): string | null {
  const mine = list.find((w) => w.manager_email.toLowerCase() === email.trim().toLowerCase());
  return (mine ?? list[0])?.code ?? null;
}

export interface WorkspaceDeps {
  session: () => Session | null;
  /** Leaves for the sign-in page when the service no longer knows the account. */
  signedOutByService: () => void;
}

const browserDeps: WorkspaceDeps = {
  session: () => sessionStore.get(),
  signedOutByService: () => {
    for (const s of [window.localStorage, window.sessionStorage]) {
      try {
        s.removeItem(SESSION_KEY);
      } catch {
        /* refused */
      }
    }
    window.dispatchEvent(new Event("norvale-link-session-change"));
    navigate("/login", { replace: true });
  },
};

const soft = <A>(p: Promise<A>): Promise<A | null> => p.catch(() => null);

/** A service that answered nothing, or failed on its side: worth telling the user about. */
const outOfReach = (e: unknown): e is ServiceError => e instanceof ServiceError && (e.status === 0 || e.status >= 500);

export class WorkspaceModel {
  readonly store: Store<WorkspaceState> = createStore<WorkspaceState>(EMPTY);
  readonly policy: Store<Policy> = createStore<Policy>(NO_POLICY);
  private generation = 0;
  private account: string | null = null;
  private known: Set<string> | null = null;
  private subscribers = 0;
  private stopTimers: (() => void) | null = null;
  private lastInstalled: string | null = null;

  constructor(private readonly deps: WorkspaceDeps = browserDeps) {}

  get state(): WorkspaceState {
    return this.store.get();
  }

  email(): string {
    return this.deps.session()?.email ?? "";
  }

  private accountKey(): string {
    return accountOf(this.deps.session()?.email);
  }

  private patch(p: Partial<WorkspaceState>) {
    this.store.set((s) => ({ ...s, ...p }));
  }

  private readActive(): string | null {
    return readRaw(activeKey(this.accountKey()));
  }

  private storeActive(code: string | null) {
    writeRaw(activeKey(this.accountKey()), code);
  }

  /** A new account forgets everything of the previous one before anything is shown. */
  private checkAccount(): boolean {
    const account = this.accountKey();
    if (account === this.account) return false;
    this.account = account;
    this.generation++;
    this.known = null;
    this.lastInstalled = null;
    this.store.set({ ...EMPTY, active: this.readActive() });
    this.policy.set(NO_POLICY);
    return true;
  }

  async load(): Promise<void> {
    this.checkAccount();
    const gen = this.generation;
    const account = this.account;
    const stale = () => gen !== this.generation || account !== this.accountKey();
    if (this.state.state !== "ready") this.patch({ state: "loading" });
    await this.deliverPending();
    if (stale()) return;
    const by = this.email();
    let unreachable: string | null = null;
    // Like soft(), but remembers why the service could not be read.
    const noted = <A>(p: Promise<A>): Promise<A | null> =>
      p.catch((e) => {
        if (outOfReach(e)) unreachable ??= e.message;
        return null;
      });
    try {
      let active = this.state.active;
      if (!active) {
        const first = await noted(get("workspaces/", { by }));
        if (stale()) return;
        const list = first?.workspaces ?? [];
        if (list.length) {
          active = chooseActive(list, by);
          this.storeActive(active);
          this.patch({ active });
          this.known = new Set(list.map((w) => w.code));
        }
      }
      const ws = active;
      const policyP = ws
        ? soft(get("policy/", { workspace: ws, by })).then((p) => {
            if (!stale()) this.applyPolicy(p, ws);
            return p;
          })
        : Promise.resolve(null);
      const membersP = ws
        ? soft(get("members/", { workspace: ws })).then((m) => {
            if (!stale() && m) this.patch({ members: m.members ?? [], invitations: m.invitations ?? [] });
            return m;
          })
        : Promise.resolve(null);
      const [list, events, builds, installed, activity] = await Promise.all([
        noted(get("workspaces/", { by })),
        ws ? noted(get("events/", { workspace: ws, limit: 500 })) : Promise.resolve(null),
        soft(get("builds/")),
        ws ? get("builds/installed/", { workspace: ws }).catch(() => ({ installed: {} }) as InstalledAnswer) : Promise.resolve(null),
        ws ? noted(get("activity/", { workspace: ws, limit: 300, by })) : Promise.resolve(null),
        policyP,
        membersP,
      ]);
      if (stale()) return;

      const next: Partial<WorkspaceState> = {};
      if (list) next.workspaces = [...(list.workspaces ?? [])].sort(byAddedNewestFirst);
      if (installed) next.installed = lowerKeys(installed.installed ?? {});
      if (builds) next.builds = markLatest(builds.builds ?? []);
      this.patch(next);

      if (list && list.known === false && this.deps.session()) {
        this.deps.signedOutByService();
        return;
      }
      if (list) {
        const codes = list.workspaces.map((w) => w.code);
        const fresh = this.known ? codes.find((c) => !this.known!.has(c)) : undefined;
        if (fresh) {
          // An invitation accepted elsewhere: the new workspace opens at once.
          this.known = new Set(codes);
          this.setActiveQuietly(fresh);
          return this.load();
        }
        this.known = new Set(codes);
        const current = this.state.active;
        if (current && !codes.includes(current)) {
          this.storeActive(null);
          this.patch({ active: null, events: [], local: [], members: [], invitations: [] });
          this.policy.set(NO_POLICY);
        }
        if (!this.state.active && codes.length) {
          this.setActiveQuietly(chooseActive(list.workspaces, by));
          return this.load();
        }
      }
      if (activity && events) {
        const workspaces = this.state.workspaces;
        const merged = mergeByTime(
          (activity.activity ?? []).map(fromActivity),
          (events.events ?? []).map((e) => fromDownload(e, workspaces)),
        );
        this.patch({ events: merged, local: notCarried(this.state.local, merged) });
      }
      this.patch({ state: "ready", error: null, unreachable });
    } catch (e) {
      if (!stale()) this.patch({ state: "error", error: e instanceof Error ? e.message : String(e) });
    }
  }

  private applyPolicy(p: PolicyAnswer | null, ws: string) {
    if (!p) {
      this.policy.set({ ...NO_POLICY, workspace: ws });
      return;
    }
    this.policy.set({ workspace: p.workspace ?? ws, overrides: p.overrides ?? {}, myRole: asRole(p.my_role), owner: p.owner ?? null, loaded: true });
  }

  private setActiveQuietly(code: string | null) {
    this.storeActive(code);
    this.patch({ active: code });
    this.policy.set(NO_POLICY);
  }

  /** Makes a workspace active for this account and loads it. */
  async setActive(code: string | null): Promise<void> {
    this.setActiveQuietly(code);
    this.patch({ events: [], local: [], members: [], invitations: [], installed: {} });
    this.lastInstalled = null;
    await this.load();
  }

  // ----------------------------------------------------------------- activity

  /**
   * Shows a record at once on every page that lists activity and sends it to the active
   * workspace; records the service cannot take now wait in the queue. The shown record gives
   * way to the service's own copy when a load brings it.
   */
  async record(draft: ActivityDraft, now = new Date()): Promise<void> {
    this.patch({ local: [localRecord(draft, now), ...this.state.local] });
    const workspace = this.state.active;
    if (!workspace) return;
    const rec: PendingRecord = { ...draft, workspace, by: this.email() };
    if (!(await this.send(rec))) this.queue(rec);
  }

  private async send(rec: PendingRecord): Promise<boolean> {
    try {
      await post("activity/record/", rec);
      return true;
    } catch (e) {
      return e instanceof ServiceError && delivered(e.status);
    }
  }

  private queue(rec: PendingRecord) {
    const account = this.accountKey();
    writePending(account, enqueue(readPending(account), rec));
  }

  private delivering = false;
  /** Sends every waiting record in order; those that fail stay. */
  async deliverPending(): Promise<void> {
    if (this.delivering) return;
    const account = this.accountKey();
    const queue = readPending(account);
    if (!queue.length) return;
    this.delivering = true;
    try {
      const left: PendingRecord[] = [];
      for (const rec of queue) if (!(await this.send(rec))) left.push(rec);
      // Records queued while these were on their way stay behind the ones that failed.
      const added = readPending(account).slice(queue.length);
      writePending(account, [...left, ...added]);
    } finally {
      this.delivering = false;
    }
  }

  // ----------------------------------------------------------------- installed builds

  /** Asks which builds the listed drones run, once per workspace and list of keys. */
  async syncInstalled(keys: string[]): Promise<void> {
    const ws = this.state.active;
    if (!ws) return;
    const list = [...new Set(keys.filter((k) => /^[0-9a-f]{32}$/.test(k)))].sort();
    const ask = ws + "|" + list.join(",");
    if (ask === this.lastInstalled) return;
    this.lastInstalled = ask;
    const gen = this.generation;
    try {
      const a = await get("builds/installed/", { workspace: ws, hkeys: list.join(",") || undefined });
      if (gen === this.generation && this.state.active === ws) this.patch({ installed: { ...this.state.installed, ...lowerKeys(a.installed ?? {}) } });
    } catch {
      if (this.lastInstalled === ask) this.lastInstalled = null;
    }
  }

  // ----------------------------------------------------------------- changes

  async create(name: string): Promise<WorkspaceEntry> {
    const entry = await post("workspaces/create/", { name, by: this.email() });
    if (!this.state.workspaces.some((w) => w.code === entry.code)) this.patch({ workspaces: [entry, ...this.state.workspaces].sort(byAddedNewestFirst) });
    this.known?.add(entry.code);
    if (entry.manager_email.toLowerCase() === this.email().toLowerCase()) {
      this.policy.set({ workspace: entry.code, overrides: {}, myRole: "Owner", owner: entry.manager_email, loaded: true });
    }
    void this.load();
    return entry;
  }

  async remove(code: string): Promise<void> {
    await post("workspaces/delete/", { workspace: code, by: this.email() });
    void this.load();
  }

  async rename(code: string, name: string): Promise<void> {
    const before = this.state.workspaces;
    this.patch({ workspaces: before.map((w) => (w.code === code ? { ...w, name } : w)) });
    try {
      await post("workspaces/rename/", { workspace: code, name });
    } catch (e) {
      this.patch({ workspaces: this.state.workspaces.map((w) => (w.code === code ? { ...w, name: before.find((b) => b.code === code)?.name ?? w.name } : w)) });
      throw e;
    }
    void this.load();
  }

  /** The active workspace's code; without one there is nothing to act on. */
  private activeCode(): string {
    const ws = this.state.active;
    if (!ws) throw new Error("noWorkspaceYet");
    return ws;
  }

  async leave(code: string): Promise<void> {
    await post("members/leave/", { workspace: code, by: this.email() });
    void this.load();
  }

  async setRole(email: string, role: string): Promise<void> {
    await post("members/role/", { email, workspace: this.activeCode(), role: role.toLowerCase() as RoleLower, by: this.email() });
    void this.load();
  }

  async removeMember(email: string): Promise<void> {
    await post("members/remove/", { email, workspace: this.activeCode(), by: this.email() });
    void this.load();
  }

  async invite(email: string, role: string): Promise<InviteAnswer> {
    const answer = await post("invite/", { email, workspace: this.activeCode(), role: role.toLowerCase() as AssignableRole, by: this.email() });
    void this.load();
    return answer;
  }

  async revoke(email: string): Promise<void> {
    await post("invite/revoke/", { email, workspace: this.activeCode(), by: this.email() });
    void this.load();
  }

  /** Shows the overrides at once; a refused save loads the workspace's own again. */
  async savePolicy(overrides: Overrides): Promise<void> {
    const ws = this.state.active;
    if (!ws) throw new Error("no active workspace");
    this.policy.set((p) => ({ ...p, overrides }));
    try {
      await post("policy/save/", { workspace: ws, overrides, by: this.email() });
    } finally {
      void this.load();
    }
  }

  // ----------------------------------------------------------------- lifetime

  /** The first subscriber loads and starts the timers; they run for the life of the page. */
  subscribe(fn: () => void): () => void {
    const unsub = this.store.subscribe(fn);
    if (this.subscribers++ === 0 && !this.stopTimers) this.start();
    return () => {
      unsub();
      this.subscribers--;
    };
  }

  private start() {
    void this.load();
    const deliver = () => void this.deliverPending();
    const onVisible = () => document.visibilityState === "visible" && deliver();
    const pending = window.setInterval(deliver, 20_000);
    const list = window.setInterval(() => void this.checkList(), 60_000);
    document.addEventListener("visibilitychange", onVisible);
    let last = this.accountKey();
    let signedIn = !!this.deps.session();
    const unsubSession = sessionStore.subscribe(() => {
      const now = this.accountKey();
      const nowSignedIn = !!this.deps.session();
      if (nowSignedIn && (now !== last || !signedIn)) void this.load();
      else if (!nowSignedIn) this.checkAccount();
      last = now;
      signedIn = nowSignedIn;
    });
    this.stopTimers = () => {
      window.clearInterval(pending);
      window.clearInterval(list);
      document.removeEventListener("visibilitychange", onVisible);
      unsubSession();
    };
  }

  /** Loads again when the account's set of workspaces changed elsewhere. */
  async checkList(): Promise<void> {
    if (!this.deps.session() || !this.known) return;
    const gen = this.generation;
    const a = await soft(get("workspaces/", { by: this.email() }));
    if (!a || gen !== this.generation || !this.known) return;
    const codes = a.workspaces.map((w) => w.code);
    if (codes.length !== this.known.size || codes.some((c) => !this.known!.has(c))) await this.load();
  }

  /** For tests: stop the timers. */
  dispose() {
    this.stopTimers?.();
    this.stopTimers = null;
  }
}

function lowerKeys(m: Record<string, { build: string }>): Record<string, { build: string }> {
  const out: Record<string, { build: string }> = {};
  for (const [k, v] of Object.entries(m)) out[k.toLowerCase()] = { build: v.build };
  return out;
}

export const workspace = new WorkspaceModel();

// Reading the state through this view is what starts the loads and timers.
const view: Store<WorkspaceState> = {
  get: () => workspace.store.get(),
  set: () => undefined,
  subscribe: (fn) => workspace.subscribe(fn),
};

export const useWorkspace = (): WorkspaceState => useStore(view);

export const usePolicy = (): Policy => useStore(workspace.policy);

/** Every activity record of the workspace the pages list: this page's own first, then the service's. */
export const workspaceRecords = (s: Pick<WorkspaceState, "local" | "events">): ActivityRecord[] => (s.local.length ? [...s.local, ...s.events] : s.events);

/** The active workspace's entry, when it is in the list. */
export const activeEntry = (s: WorkspaceState) => s.workspaces.find((w) => w.code === s.active) ?? null;
