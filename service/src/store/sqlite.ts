import Database from "better-sqlite3";
import { chmodSync, mkdirSync } from "node:fs";
import { dirname } from "node:path";
import type { AssignableRole, OutboxMessage, Overrides } from "../api.js";
import { MIGRATIONS } from "./sqlite-schema.js";
import type {
  Actor, ActivityRow, AssignmentRow, ConfigRow, DownloadEventRow, MemberRow, MembershipRow,
  NotificationRow, PendingClaimRow, RegistrationRow, RoleName, SessionRow, Store,
} from "./store.js";
import { ACCOUNT, INVITATION, WORKSPACE, account, assignmentOf, claimOf, invitation, workspace, type Row } from "./rows.js";

export function newerSchema(where: string, at: number): string {
  return `the database ${where} has schema version ${at}, newer than this service knows (${MIGRATIONS.length}): ` +
    `it was used by a later version; run that version or restore a backup`;
}

/** `?, ?, ?` for n values. */
function marks(n: number): string {
  return new Array(n).fill("?").join(", ");
}

/** The embedded store: one SQLite file, opened in WAL mode. */
export class SqliteStore implements Store {
  private readonly db: Database.Database;

  constructor(path: string) {
    if (path !== ":memory:") mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
    this.db = new Database(path);
    // Password and token digests live here: keep the file to its owner.
    if (path !== ":memory:") chmodSync(path, 0o600);
    this.db.pragma("journal_mode = WAL");
    this.db.pragma("foreign_keys = ON");
    this.db.pragma("busy_timeout = 5000");
    this.migrate();
  }

  /**
   * Brings the schema up to date, one migration per write transaction. The version is
   * read again inside each one, so a second process starting at the same time waits
   * for the first and then finds nothing left to do.
   */
  private migrate(): void {
    for (;;) {
      const done = this.db.transaction(() => {
        const at = this.db.pragma("user_version", { simple: true }) as number;
        if (at > MIGRATIONS.length) throw new Error(newerSchema(this.db.name, at));
        if (at === MIGRATIONS.length) return true;
        this.db.exec(MIGRATIONS[at]!);
        this.db.pragma(`user_version = ${at + 1}`);
        return false;
      }).immediate();
      if (done) return;
    }
  }

  /** A unit of work that reads and then writes: it takes the write lock before its first read. */
  private atomic<T>(fn: () => T): T {
    return this.db.transaction(fn).immediate();
  }

  /** Whether `actor` still holds the role its change was allowed for. */
  private actorHolds(workspaceId: number, actor: Actor | undefined): boolean {
    if (!actor) return true;
    const r = this.get(`SELECT role FROM members WHERE workspace_id = ? AND account_id = ?`, workspaceId, actor.accountId);
    return r?.role === actor.role;
  }

  private get(sql: string, ...args: unknown[]): Row | undefined {
    return this.db.prepare(sql).get(...args) as Row | undefined;
  }
  private all(sql: string, ...args: unknown[]): Row[] {
    return this.db.prepare(sql).all(...args) as Row[];
  }
  private run(sql: string, ...args: unknown[]): number {
    return this.db.prepare(sql).run(...args).changes;
  }

  // ---------------------------------------------------------------- accounts

  async accountByEmail(email: string) {
    const r = this.get(`${ACCOUNT} WHERE email = ?`, email);
    return r && account(r);
  }
  async accountById(id: number) {
    const r = this.get(`${ACCOUNT} WHERE id = ?`, id);
    return r && account(r);
  }
  async createAccount(a: { email: string; passwordHash: string; now: number; personal: { code: string; name: string } }) {
    return this.atomic(() => {
      if (this.get(`SELECT 1 FROM accounts WHERE email = ?`, a.email)) return undefined;
      const id = Number(this.db.prepare(`INSERT INTO accounts (email, password_hash, created_at) VALUES (?, ?, ?)`)
        .run(a.email, a.passwordHash, a.now).lastInsertRowid);
      const ws = Number(this.db.prepare(`INSERT INTO workspaces (code, name, owner_id, personal, created_at) VALUES (?, ?, ?, 1, ?)`)
        .run(a.personal.code, a.personal.name, id, a.now).lastInsertRowid);
      this.run(`INSERT INTO members (workspace_id, account_id, role, joined_at) VALUES (?, ?, 'owner', ?)`, ws, id, a.now);
      return account(this.get(`${ACCOUNT} WHERE id = ?`, id)!);
    });
  }
  async setLoginState(accountId: number, failedLogins: number, lockedUntil: number) {
    this.run(`UPDATE accounts SET failed_logins = ?, locked_until = ? WHERE id = ?`, failedLogins, lockedUntil, accountId);
  }
  async loginFailed(accountId: number, lockAfter: number, lockUntil: number) {
    const r = this.get(`UPDATE accounts SET
        failed_logins = CASE WHEN failed_logins + 1 >= ? THEN 0 ELSE failed_logins + 1 END,
        locked_until = CASE WHEN failed_logins + 1 >= ? THEN ? ELSE locked_until END
      WHERE id = ? RETURNING failed_logins, locked_until`, lockAfter, lockAfter, lockUntil, accountId);
    return r !== undefined && r.failed_logins === 0 && r.locked_until === lockUntil;
  }
  async setPasswordHash(accountId: number, passwordHash: string) {
    this.run(`UPDATE accounts SET password_hash = ? WHERE id = ?`, passwordHash, accountId);
  }

  // ---------------------------------------------------------------- registrations

  async registration(email: string) {
    const r = this.get(`SELECT * FROM registrations WHERE email = ?`, email);
    return r && {
      email: r.email as string, passwordHash: r.password_hash as string, codeDigest: r.code_digest as string,
      codeExpires: r.code_expires as number, attempts: r.attempts as number, sentAt: r.sent_at as number,
    };
  }
  async putRegistration(r: RegistrationRow) {
    this.run(`INSERT INTO registrations (email, password_hash, code_digest, code_expires, attempts, sent_at)
      VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(email) DO UPDATE SET password_hash = excluded.password_hash,
      code_digest = excluded.code_digest, code_expires = excluded.code_expires, attempts = excluded.attempts,
      sent_at = excluded.sent_at`, r.email, r.passwordHash, r.codeDigest, r.codeExpires, r.attempts, r.sentAt);
  }
  async setRegistrationAttempts(email: string, attempts: number) {
    this.run(`UPDATE registrations SET attempts = ? WHERE email = ?`, attempts, email);
  }
  async deleteRegistration(email: string) {
    this.run(`DELETE FROM registrations WHERE email = ?`, email);
  }

  // ---------------------------------------------------------------- sessions

  async createSession(s: SessionRow) {
    this.run(`INSERT INTO sessions (token_digest, account_id, created_at, expires_at) VALUES (?, ?, ?, ?)`,
      s.tokenDigest, s.accountId, s.createdAt, s.expiresAt);
  }
  async session(tokenDigest: string) {
    const r = this.get(`SELECT * FROM sessions WHERE token_digest = ?`, tokenDigest);
    return r && {
      tokenDigest: r.token_digest as string, accountId: r.account_id as number,
      createdAt: r.created_at as number, expiresAt: r.expires_at as number,
    };
  }
  async extendSession(tokenDigest: string, expiresAt: number) {
    this.run(`UPDATE sessions SET expires_at = ? WHERE token_digest = ?`, expiresAt, tokenDigest);
  }
  async deleteSession(tokenDigest: string) {
    this.run(`DELETE FROM sessions WHERE token_digest = ?`, tokenDigest);
  }
  async deleteSessionsOf(accountId: number, except?: string) {
    this.run(`DELETE FROM sessions WHERE account_id = ? AND token_digest <> ?`, accountId, except ?? "");
  }
  async deleteExpired(now: number) {
    this.atomic(() => {
      this.run(`DELETE FROM sessions WHERE expires_at <= ?`, now);
      this.run(`DELETE FROM resets WHERE expires_at <= ?`, now);
      this.run(`DELETE FROM pending_claims WHERE expires_at <= ?`, now);
      // A registration nobody finished within a day is dropped; its code expired long before.
      this.run(`DELETE FROM registrations WHERE sent_at <= ?`, now - 86_400_000);
      this.run(`DELETE FROM limits WHERE window_start <= ?`, now - 3_600_000);
      this.run(`DELETE FROM drone_signatures WHERE forget_at <= ?`, now);
      this.run(`DELETE FROM outbox WHERE at <= ?`, now - 86_400_000);
    });
  }

  async createReset(r: { digest: string; accountId: number; expiresAt: number }) {
    this.run(`INSERT INTO resets (digest, account_id, expires_at) VALUES (?, ?, ?)`, r.digest, r.accountId, r.expiresAt);
  }
  async takeReset(digest: string, now: number) {
    return this.atomic(() => {
      const r = this.get(`SELECT account_id, expires_at FROM resets WHERE digest = ?`, digest);
      if (!r) return undefined;
      this.run(`DELETE FROM resets WHERE digest = ?`, digest);
      return (r.expires_at as number) > now ? (r.account_id as number) : undefined;
    });
  }

  // ---------------------------------------------------------------- workspaces

  async codeTaken(code: string) {
    return this.get(`SELECT 1 FROM workspaces WHERE code = ?`, code) !== undefined;
  }
  async createWorkspace(w: { code: string; name: string; ownerId: number; personal: boolean; now: number }) {
    return this.atomic(() => {
      const id = Number(this.db.prepare(`INSERT INTO workspaces (code, name, owner_id, personal, created_at) VALUES (?, ?, ?, ?, ?)`)
        .run(w.code, w.name, w.ownerId, w.personal ? 1 : 0, w.now).lastInsertRowid);
      this.run(`INSERT INTO members (workspace_id, account_id, role, joined_at) VALUES (?, ?, 'owner', ?)`, id, w.ownerId, w.now);
      return workspace(this.get(`${WORKSPACE} WHERE w.id = ?`, id)!);
    });
  }
  async workspace(code: string) {
    const r = this.get(`${WORKSPACE} WHERE w.code = ?`, code);
    return r && workspace(r);
  }
  async workspaceById(id: number) {
    const r = this.get(`${WORKSPACE} WHERE w.id = ?`, id);
    return r && workspace(r);
  }
  async membershipsOf(accountId: number): Promise<MembershipRow[]> {
    return this.all(`SELECT w.id, w.code, w.name, w.owner_id, a.email AS owner_email, w.personal, w.created_at,
        m.role, m.joined_at
      FROM members m JOIN workspaces w ON w.id = m.workspace_id JOIN accounts a ON a.id = w.owner_id
      WHERE m.account_id = ? ORDER BY m.joined_at DESC, w.id DESC`, accountId)
      .map((r) => ({ ...workspace(r), role: r.role as RoleName, joinedAt: r.joined_at as number }));
  }
  async role(workspaceId: number, accountId: number) {
    const r = this.get(`SELECT role FROM members WHERE workspace_id = ? AND account_id = ?`, workspaceId, accountId);
    return r?.role as RoleName | undefined;
  }
  async renameWorkspace(workspaceId: number, name: string) {
    this.run(`UPDATE workspaces SET name = ? WHERE id = ?`, name, workspaceId);
  }
  async deleteWorkspace(workspaceId: number) {
    this.run(`DELETE FROM workspaces WHERE id = ?`, workspaceId);
  }
  async members(workspaceId: number): Promise<MemberRow[]> {
    return this.all(`SELECT m.account_id, a.email, m.role, m.joined_at FROM members m JOIN accounts a ON a.id = m.account_id
      WHERE m.workspace_id = ? ORDER BY m.joined_at, a.email`, workspaceId)
      .map((r) => ({ accountId: r.account_id as number, email: r.email as string, role: r.role as RoleName, joinedAt: r.joined_at as number }));
  }
  async addMember(workspaceId: number, accountId: number, role: RoleName, now: number) {
    return this.run(`INSERT INTO members (workspace_id, account_id, role, joined_at) VALUES (?, ?, ?, ?)
      ON CONFLICT DO NOTHING`, workspaceId, accountId, role, now) > 0;
  }
  async setRole(workspaceId: number, accountId: number, role: AssignableRole, actor?: Actor) {
    return this.atomic(() => {
      if (!this.actorHolds(workspaceId, actor)) return undefined;
      const r = this.get(`SELECT role FROM members WHERE workspace_id = ? AND account_id = ?`, workspaceId, accountId);
      if (!r || r.role === "owner") return undefined;
      this.run(`UPDATE members SET role = ? WHERE workspace_id = ? AND account_id = ?`, role, workspaceId, accountId);
      return r.role as RoleName;
    });
  }
  async removeMember(workspaceId: number, accountId: number, actor?: Actor) {
    return this.atomic(() => {
      if (!this.actorHolds(workspaceId, actor)) return false;
      return this.run(`DELETE FROM members WHERE workspace_id = ? AND account_id = ? AND role <> 'owner'
        AND account_id <> (SELECT owner_id FROM workspaces WHERE id = ?)`, workspaceId, accountId, workspaceId) > 0;
    });
  }
  async transferOwnership(workspaceId: number, fromId: number, toId: number) {
    return this.atomic(() => {
      const w = this.get(`SELECT owner_id FROM workspaces WHERE id = ?`, workspaceId);
      if (!w || w.owner_id !== fromId || fromId === toId) return false;
      if (!this.get(`SELECT 1 FROM members WHERE workspace_id = ? AND account_id = ?`, workspaceId, toId)) return false;
      this.run(`UPDATE members SET role = 'admin' WHERE workspace_id = ? AND account_id = ?`, workspaceId, fromId);
      this.run(`UPDATE members SET role = 'owner' WHERE workspace_id = ? AND account_id = ?`, workspaceId, toId);
      this.run(`UPDATE workspaces SET owner_id = ? WHERE id = ?`, toId, workspaceId);
      return true;
    });
  }
  async acceptInvitation(workspaceId: number, accountId: number, email: string, now: number) {
    return this.atomic(() => {
      const r = this.get(`${INVITATION} WHERE i.workspace_id = ? AND i.email = ?`, workspaceId, email);
      if (!r) return undefined;
      this.run(`DELETE FROM invitations WHERE workspace_id = ? AND email = ?`, workspaceId, email);
      const joined = this.run(`INSERT INTO members (workspace_id, account_id, role, joined_at) VALUES (?, ?, ?, ?)
        ON CONFLICT DO NOTHING`, workspaceId, accountId, r.role, now) > 0;
      return joined ? invitation(r) : undefined;
    });
  }

  // ---------------------------------------------------------------- invitations

  async invitations(workspaceId: number) {
    return this.all(`${INVITATION} WHERE i.workspace_id = ? ORDER BY i.invited_at, i.email`, workspaceId).map(invitation);
  }
  async invitationsFor(email: string) {
    return this.all(`${INVITATION} WHERE i.email = ? ORDER BY i.invited_at`, email).map(invitation);
  }
  async invitation(workspaceId: number, email: string) {
    const r = this.get(`${INVITATION} WHERE i.workspace_id = ? AND i.email = ?`, workspaceId, email);
    return r && invitation(r);
  }
  async putInvitation(i: { workspaceId: number; email: string; role: AssignableRole; invitedBy: number; invitedAt: number }) {
    this.run(`INSERT INTO invitations (workspace_id, email, role, invited_by, invited_at) VALUES (?, ?, ?, ?, ?)
      ON CONFLICT(workspace_id, email) DO UPDATE SET role = excluded.role, invited_by = excluded.invited_by,
      invited_at = excluded.invited_at`, i.workspaceId, i.email, i.role, i.invitedBy, i.invitedAt);
  }
  async deleteInvitation(workspaceId: number, email: string) {
    return this.run(`DELETE FROM invitations WHERE workspace_id = ? AND email = ?`, workspaceId, email) > 0;
  }

  // ---------------------------------------------------------------- overrides

  async overrides(workspaceId: number): Promise<Overrides> {
    const out: Record<string, boolean> = {};
    for (const r of this.all(`SELECT key, value FROM overrides WHERE workspace_id = ? ORDER BY key`, workspaceId)) {
      out[r.key as string] = r.value === 1;
    }
    return out as Overrides;
  }
  async saveOverrides(workspaceId: number, overrides: Overrides) {
    this.atomic(() => {
      this.run(`DELETE FROM overrides WHERE workspace_id = ?`, workspaceId);
      const put = this.db.prepare(`INSERT INTO overrides (workspace_id, key, value) VALUES (?, ?, ?)`);
      for (const [k, v] of Object.entries(overrides)) put.run(workspaceId, k, v ? 1 : 0);
    });
  }

  // ---------------------------------------------------------------- notifications

  async notify(n: { accountId: number; title: string; body: string; kind: string; workspaceCode: string | null; at: number }) {
    this.run(`INSERT INTO notifications (account_id, title, body, kind, workspace_code, at) VALUES (?, ?, ?, ?, ?, ?)`,
      n.accountId, n.title, n.body, n.kind, n.workspaceCode, n.at);
  }
  async notifications(accountId: number, limit: number): Promise<NotificationRow[]> {
    return this.all(`SELECT * FROM notifications WHERE account_id = ? ORDER BY at DESC, id DESC LIMIT ?`, accountId, limit)
      .map((r) => ({
        id: r.id as number, accountId: r.account_id as number, title: r.title as string, body: r.body as string,
        kind: r.kind as string, workspaceCode: r.workspace_code as string | null, at: r.at as number, read: r.read === 1,
      }));
  }
  async markRead(accountId: number, ids: number[] | undefined) {
    if (ids === undefined) return this.run(`UPDATE notifications SET read = 1 WHERE account_id = ? AND read = 0`, accountId);
    if (ids.length === 0) return 0;
    return this.run(`UPDATE notifications SET read = 1 WHERE account_id = ? AND read = 0 AND id IN (${marks(ids.length)})`,
      accountId, ...ids);
  }

  // ---------------------------------------------------------------- activity and downloads

  async addActivity(workspaceId: number, a: Omit<ActivityRow, "id">) {
    this.run(`INSERT INTO activity (workspace_id, kind, level, title, detail, tags, by_email, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
      workspaceId, a.kind, a.level, a.title, a.detail, JSON.stringify(a.tags), a.by, a.at);
  }
  async activity(workspaceId: number, limit: number): Promise<ActivityRow[]> {
    return this.all(`SELECT * FROM activity WHERE workspace_id = ? ORDER BY at DESC, id DESC LIMIT ?`, workspaceId, limit)
      .map((r) => ({
        id: r.id as number, kind: r.kind as string, level: r.level as string, title: r.title as string,
        detail: r.detail as string, tags: JSON.parse(r.tags as string) as string[], by: r.by_email as string, at: r.at as number,
      }));
  }
  async addDownloadEvent(workspaceId: number, e: Omit<DownloadEventRow, "id">) {
    this.run(`INSERT INTO download_events (workspace_id, build, hkey, ip, city, country, at) VALUES (?, ?, ?, ?, ?, ?, ?)`,
      workspaceId, e.build, e.hkey, e.ip, e.city, e.country, e.at);
  }
  async downloadEvents(workspaceId: number, limit: number): Promise<DownloadEventRow[]> {
    return this.all(`SELECT * FROM download_events WHERE workspace_id = ? ORDER BY at DESC, id DESC LIMIT ?`, workspaceId, limit)
      .map((r) => ({
        id: r.id as number, build: r.build as string | null, hkey: r.hkey as string | null, ip: r.ip as string | null,
        city: r.city as string | null, country: r.country as string | null, at: r.at as number,
      }));
  }

  // ---------------------------------------------------------------- builds per drone

  async setInstalled(workspaceId: number, hkey: string, build: string, at: number) {
    this.run(`INSERT INTO installed (workspace_id, hkey, build, at) VALUES (?, ?, ?, ?)
      ON CONFLICT(workspace_id, hkey) DO UPDATE SET build = excluded.build, at = excluded.at`, workspaceId, hkey, build, at);
  }
  async installed(workspaceId: number, hkeys: string[] | undefined) {
    const rows = hkeys === undefined
      ? this.all(`SELECT hkey, build, at FROM installed WHERE workspace_id = ? ORDER BY hkey`, workspaceId)
      : hkeys.length === 0 ? []
      : this.all(`SELECT hkey, build, at FROM installed WHERE workspace_id = ? AND hkey IN (${marks(hkeys.length)}) ORDER BY hkey`,
        workspaceId, ...hkeys);
    return rows.map((r) => ({ hkey: r.hkey as string, build: r.build as string, at: r.at as number }));
  }

  // ---------------------------------------------------------------- builds assigned to drones

  async assignment(hkey: string) {
    const r = this.get(`SELECT * FROM assignments WHERE hkey = ?`, hkey);
    return r && assignmentOf(r);
  }
  async putAssignment(a: AssignmentRow) {
    return this.atomic(() => {
      const held = this.get(`SELECT workspace_id FROM claims WHERE hkey = ?`, a.hkey);
      if (!held || held.workspace_id !== a.workspaceId) return false;
      this.run(`INSERT INTO assignments (hkey, workspace_id, build, by_email, at) VALUES (?, ?, ?, ?, ?)
        ON CONFLICT(hkey) DO UPDATE SET workspace_id = excluded.workspace_id, build = excluded.build,
        by_email = excluded.by_email, at = excluded.at`, a.hkey, a.workspaceId, a.build, a.by, a.at);
      return true;
    });
  }
  async deleteAssignment(hkey: string, workspaceId: number) {
    return this.run(`DELETE FROM assignments WHERE hkey = ? AND workspace_id = ?`, hkey, workspaceId) > 0;
  }
  async assignments(workspaceId: number, hkeys: string[] | undefined) {
    const rows = hkeys === undefined
      ? this.all(`SELECT * FROM assignments WHERE workspace_id = ? ORDER BY hkey`, workspaceId)
      : hkeys.length === 0 ? []
      : this.all(`SELECT * FROM assignments WHERE workspace_id = ? AND hkey IN (${marks(hkeys.length)}) ORDER BY hkey`,
        workspaceId, ...hkeys);
    return rows.map(assignmentOf);
  }
  async completeAssignment(hkey: string, workspaceId: number, build: string, event: { ip: string | null; at: number }) {
    return this.atomic(() => {
      const gone = this.run(`DELETE FROM assignments WHERE hkey = ? AND workspace_id = ? AND build = ?`, hkey, workspaceId, build);
      if (gone === 0) return false;
      this.run(`INSERT INTO installed (workspace_id, hkey, build, at) VALUES (?, ?, ?, ?)
        ON CONFLICT(workspace_id, hkey) DO UPDATE SET build = excluded.build, at = excluded.at`, workspaceId, hkey, build, event.at);
      this.run(`INSERT INTO download_events (workspace_id, build, hkey, ip, city, country, at) VALUES (?, ?, ?, ?, NULL, NULL, ?)`,
        workspaceId, build, hkey, event.ip, event.at);
      return true;
    });
  }

  // ---------------------------------------------------------------- claimed drones

  async claim(hkey: string) {
    const r = this.get(`SELECT * FROM claims WHERE hkey = ?`, hkey);
    return r && claimOf(r);
  }
  async claims(workspaceId: number, hkeys: string[] | undefined) {
    const rows = hkeys === undefined
      ? this.all(`SELECT * FROM claims WHERE workspace_id = ? ORDER BY hkey`, workspaceId)
      : hkeys.length === 0 ? []
      : this.all(`SELECT * FROM claims WHERE workspace_id = ? AND hkey IN (${marks(hkeys.length)}) ORDER BY hkey`,
        workspaceId, ...hkeys);
    return rows.map(claimOf);
  }
  async putPendingClaim(p: PendingClaimRow) {
    this.atomic(() => {
      this.run(`DELETE FROM pending_claims WHERE hkey = ? AND workspace_id = ?`, p.hkey, p.workspaceId);
      this.run(`INSERT INTO pending_claims (nonce, hkey, workspace_id, key_digest, by_email, expires_at) VALUES (?, ?, ?, ?, ?, ?)`,
        p.nonce, p.hkey, p.workspaceId, p.keyDigest, p.by, p.expiresAt);
    });
  }
  async pendingClaim(nonce: string) {
    const r = this.get(`SELECT * FROM pending_claims WHERE nonce = ?`, nonce);
    return r && {
      nonce: r.nonce as string, hkey: r.hkey as string, workspaceId: r.workspace_id as number,
      keyDigest: r.key_digest as string, by: r.by_email as string, expiresAt: r.expires_at as number,
    };
  }
  async completeClaim(nonce: string, holderDigest: string | null, now: number, activity: Omit<ActivityRow, "id">, lost: Omit<ActivityRow, "id">) {
    return this.atomic(() => {
      const p = this.get(`SELECT * FROM pending_claims WHERE nonce = ? AND expires_at > ?`, nonce, now);
      if (!p) return false;
      const cur = this.get(`SELECT workspace_id, key_digest FROM claims WHERE hkey = ?`, p.hkey);
      if (((cur?.key_digest as string | undefined) ?? null) !== holderDigest) return false;
      this.run(`DELETE FROM pending_claims WHERE hkey = ?`, p.hkey);
      this.run(`INSERT INTO claims (hkey, workspace_id, key_digest, by_email, at) VALUES (?, ?, ?, ?, ?)
        ON CONFLICT(hkey) DO UPDATE SET workspace_id = excluded.workspace_id, key_digest = excluded.key_digest,
        by_email = excluded.by_email, at = excluded.at`, p.hkey, p.workspace_id, p.key_digest, p.by_email, now);
      this.run(`DELETE FROM assignments WHERE hkey = ? AND workspace_id <> ?`, p.hkey, p.workspace_id);
      this.run(`INSERT INTO activity (workspace_id, kind, level, title, detail, tags, by_email, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
        p.workspace_id, activity.kind, activity.level, activity.title, activity.detail, JSON.stringify(activity.tags), activity.by, activity.at);
      if (cur && cur.workspace_id !== p.workspace_id) {
        this.run(`INSERT INTO activity (workspace_id, kind, level, title, detail, tags, by_email, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
          cur.workspace_id, lost.kind, lost.level, lost.title, lost.detail, JSON.stringify(lost.tags), lost.by, lost.at);
      }
      return true;
    });
  }
  async releaseClaim(hkey: string, workspaceId: number) {
    return this.atomic(() => {
      const gone = this.run(`DELETE FROM claims WHERE hkey = ? AND workspace_id = ?`, hkey, workspaceId);
      if (gone > 0) this.run(`DELETE FROM assignments WHERE hkey = ? AND workspace_id = ?`, hkey, workspaceId);
      return gone > 0;
    });
  }

  // ---------------------------------------------------------------- public drones

  async publicDrones(workspaceId: number) {
    return this.all(`SELECT address, hkey FROM public_drones WHERE workspace_id = ? ORDER BY added_at, address`, workspaceId)
      .map((r) => ({ address: r.address as string, key: r.hkey as string | null }));
  }
  async putPublicDrone(workspaceId: number, address: string, key: string | null, addedBy: number, now: number) {
    return this.atomic(() => {
      this.run(`INSERT INTO public_drones (workspace_id, address, hkey, added_by, added_at) VALUES (?, ?, ?, ?, ?)
        ON CONFLICT(workspace_id, address) DO UPDATE SET hkey = COALESCE(excluded.hkey, public_drones.hkey)`,
        workspaceId, address, key, addedBy, now);
      const r = this.get(`SELECT address, hkey FROM public_drones WHERE workspace_id = ? AND address = ?`, workspaceId, address)!;
      return { address: r.address as string, key: r.hkey as string | null };
    });
  }
  async deletePublicDrone(workspaceId: number, address: string) {
    return this.run(`DELETE FROM public_drones WHERE workspace_id = ? AND address = ?`, workspaceId, address) > 0;
  }

  // ---------------------------------------------------------------- drone names

  async droneNames(accountId: number, keys: string[] | undefined) {
    const rows = keys === undefined
      ? this.all(`SELECT hkey, name FROM drone_names WHERE account_id = ? ORDER BY hkey`, accountId)
      : keys.length === 0 ? []
      : this.all(`SELECT hkey, name FROM drone_names WHERE account_id = ? AND hkey IN (${marks(keys.length)}) ORDER BY hkey`,
        accountId, ...keys);
    const out: Record<string, string> = {};
    for (const r of rows) out[r.hkey as string] = r.name as string;
    return out;
  }
  async setDroneName(accountId: number, hkey: string, name: string | null) {
    if (name === null) this.run(`DELETE FROM drone_names WHERE account_id = ? AND hkey = ?`, accountId, hkey);
    else this.run(`INSERT INTO drone_names (account_id, hkey, name) VALUES (?, ?, ?)
      ON CONFLICT(account_id, hkey) DO UPDATE SET name = excluded.name`, accountId, hkey, name);
  }

  // ---------------------------------------------------------------- configurations

  private static config(r: Row): ConfigRow {
    return {
      id: r.id as string, workspaceId: r.workspace_id as number, name: r.name as string,
      settings: JSON.parse(r.settings as string) as Record<string, string>, updatedAt: r.updated_at as number,
    };
  }
  async configs(workspaceId: number) {
    return this.all(`SELECT * FROM configs WHERE workspace_id = ? ORDER BY rowid`, workspaceId).map(SqliteStore.config);
  }
  async config(id: string) {
    const r = this.get(`SELECT * FROM configs WHERE id = ?`, id);
    return r && SqliteStore.config(r);
  }
  async putConfig(c: ConfigRow) {
    this.run(`INSERT INTO configs (id, workspace_id, name, settings, updated_at) VALUES (?, ?, ?, ?, ?)
      ON CONFLICT(id) DO UPDATE SET name = excluded.name, settings = excluded.settings, updated_at = excluded.updated_at
      WHERE configs.workspace_id = excluded.workspace_id`,
      c.id, c.workspaceId, c.name, JSON.stringify(c.settings), c.updatedAt);
  }
  async deleteConfig(id: string) {
    return this.run(`DELETE FROM configs WHERE id = ?`, id) > 0;
  }

  // ---------------------------------------------------------------- shared state

  async hit(key: string, windowMs: number, now: number) {
    const r = this.get(`INSERT INTO limits (key, window_start, count) VALUES (?, ?, 1)
      ON CONFLICT(key) DO UPDATE SET
        count = CASE WHEN excluded.window_start - limits.window_start >= ? THEN 1 ELSE limits.count + 1 END,
        window_start = CASE WHEN excluded.window_start - limits.window_start >= ? THEN excluded.window_start ELSE limits.window_start END
      RETURNING count`, key, now, windowMs, windowMs);
    return r!.count as number;
  }
  async spaced(key: string, gapMs: number, now: number) {
    return this.get(`INSERT INTO limits (key, window_start, count) VALUES (?, ?, 1)
      ON CONFLICT(key) DO UPDATE SET window_start = excluded.window_start
      WHERE excluded.window_start - limits.window_start >= ? RETURNING 1 AS done`, key, now, gapMs) !== undefined;
  }
  async firstUse(signature: string, forgetAt: number) {
    return this.run(`INSERT INTO drone_signatures (signature, forget_at) VALUES (?, ?) ON CONFLICT DO NOTHING`, signature, forgetAt) > 0;
  }
  async queueMail(m: OutboxMessage, now: number) {
    this.run(`INSERT INTO outbox (recipient, message, at) VALUES (?, ?, ?)`, m.to, JSON.stringify(m), now);
  }
  async mailFor(email: string) {
    return this.all(`SELECT message FROM outbox WHERE recipient = ? ORDER BY id`, email)
      .map((r) => JSON.parse(r.message as string) as OutboxMessage);
  }

  async ping() {
    this.get(`SELECT 1`);
  }
  async close() {
    this.db.close();
  }
}
