import pg from "pg";
import type { AssignableRole, OutboxMessage, Overrides } from "../api.js";
import { PG_MIGRATIONS } from "./postgres-schema.js";
import type {
  Actor, ActivityRow, AssignmentRow, ConfigRow, DownloadEventRow, MemberRow, MembershipRow,
  NotificationRow, PendingClaimRow, RegistrationRow, RoleName, SessionRow, Store,
} from "./store.js";
import { ACCOUNT, INVITATION, WORKSPACE, account, assignmentOf, claimOf, invitation, workspace, type Row } from "./rows.js";

/** Runs statements on one connection: the pool's, or a transaction's. */
interface Db {
  rows(sql: string, ...args: unknown[]): Promise<Row[]>;
  one(sql: string, ...args: unknown[]): Promise<Row | undefined>;
  /** Answers the number of rows changed. */
  run(sql: string, ...args: unknown[]): Promise<number>;
}

// Statements are written with `?` like the embedded store's; PostgreSQL numbers its parameters.
const numbered = new Map<string, string>();
function pgSql(sql: string): string {
  let s = numbered.get(sql);
  if (s === undefined) {
    let n = 0;
    s = sql.replace(/\?/g, () => `$${++n}`);
    numbered.set(sql, s);
  }
  return s;
}

function dbOf(c: pg.Pool | pg.PoolClient): Db {
  const q = (sql: string, args: unknown[]) => c.query(pgSql(sql), args);
  return {
    rows: async (sql, ...args) => (await q(sql, args)).rows as Row[],
    one: async (sql, ...args) => (await q(sql, args)).rows[0] as Row | undefined,
    run: async (sql, ...args) => (await q(sql, args)).rowCount ?? 0,
  };
}

// BIGINT columns hold times in milliseconds and ids, all well below 2^53: read them as numbers.
const types = {
  getTypeParser: ((oid: number, format?: string) =>
    oid === pg.types.builtins.INT8 ? (v: string) => Number(v) : pg.types.getTypeParser(oid, format as "text")) as typeof pg.types.getTypeParser,
};

/** Errors after which a transaction is simply run again: a serialization failure or a deadlock. */
const RETRY = new Set(["40001", "40P01"]);

const ACTIVITY_INSERT = `INSERT INTO activity (workspace_id, kind, level, title, detail, tags, by_email, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`;

function configOf(r: Row): ConfigRow {
  return {
    id: r.id as string, workspaceId: r.workspace_id as number, name: r.name as string,
    settings: JSON.parse(r.settings as string) as Record<string, string>, updatedAt: r.updated_at as number,
  };
}
function activityArgs(workspaceId: unknown, a: Omit<ActivityRow, "id">): unknown[] {
  return [workspaceId, a.kind, a.level, a.title, a.detail, JSON.stringify(a.tags), a.by, a.at];
}

/** The URL without its password, for messages. */
export function redactUrl(url: string): string {
  try {
    const u = new URL(url);
    if (u.password) u.password = "***";
    return u.toString();
  } catch {
    return "postgres://…";
  }
}

/**
 * The store on a PostgreSQL server, for several service processes sharing one
 * database. A unit of work that reads and then writes runs in one transaction;
 * membership changes lock their workspace's row first, so concurrent changes
 * to one workspace take turns.
 */
export class PostgresStore implements Store {
  private readonly db: Db;

  private constructor(private readonly pool: pg.Pool, private readonly name: string) {
    this.db = dbOf(pool);
  }

  /** Connects and brings the schema up to date; refuses a database newer than this service. */
  static async open(url: string, o: { max?: number; log?: (line: string) => void } = {}): Promise<PostgresStore> {
    const pool = new pg.Pool({ connectionString: url, max: o.max ?? 10, types, connectionTimeoutMillis: 10_000 });
    // An idle connection that the server dropped is replaced on its next use; it must not end the process.
    pool.on("error", (e) => o.log?.(`database: ${e.message}`));
    const store = new PostgresStore(pool, redactUrl(url));
    try {
      await store.migrate();
    } catch (e) {
      await pool.end().catch(() => undefined);
      throw e;
    }
    return store;
  }

  /**
   * One migration per transaction, under an advisory lock held for the whole run, so a
   * second process starting at the same time waits and then finds nothing left to do.
   */
  private async migrate(): Promise<void> {
    const c = await this.pool.connect();
    try {
      await c.query(`SELECT pg_advisory_lock(hashtext('vuzi-workspace-schema'))`);
      try {
        await c.query(`CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)`);
        const at = Number((await c.query(`SELECT COALESCE(MAX(version), 0) AS v FROM schema_migrations`)).rows[0].v);
        if (at > PG_MIGRATIONS.length) {
          throw new Error(`the database ${this.name} has schema version ${at}, newer than this service knows ` +
            `(${PG_MIGRATIONS.length}): it was used by a later version; run that version or restore a backup`);
        }
        for (let i = at; i < PG_MIGRATIONS.length; i++) {
          await c.query("BEGIN");
          try {
            await c.query(PG_MIGRATIONS[i]!);
            await c.query(`INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)`, [i + 1, Date.now()]);
            await c.query("COMMIT");
          } catch (e) {
            await c.query("ROLLBACK");
            throw e;
          }
        }
      } finally {
        await c.query(`SELECT pg_advisory_unlock(hashtext('vuzi-workspace-schema'))`);
      }
    } finally {
      c.release();
    }
  }

  /** Runs `fn` in one transaction, again from the start after a serialization failure or deadlock. */
  private async tx<T>(fn: (db: Db) => Promise<T>): Promise<T> {
    for (let attempt = 1; ; attempt++) {
      const c = await this.pool.connect();
      let broken = false;
      try {
        await c.query("BEGIN");
        const out = await fn(dbOf(c));
        await c.query("COMMIT");
        return out;
      } catch (e) {
        try {
          await c.query("ROLLBACK");
        } catch {
          broken = true;
        }
        if (attempt < 5 && RETRY.has((e as { code?: string }).code ?? "")) continue;
        throw e;
      } finally {
        c.release(broken);
      }
    }
  }

  /** Locks the workspace's row for a membership change; answers its owner, undefined when it is gone. */
  private static async lockWorkspace(db: Db, workspaceId: number): Promise<number | undefined> {
    const r = await db.one(`SELECT owner_id FROM workspaces WHERE id = ? FOR UPDATE`, workspaceId);
    return r?.owner_id as number | undefined;
  }

  private static async actorHolds(db: Db, workspaceId: number, actor: Actor | undefined): Promise<boolean> {
    if (!actor) return true;
    const r = await db.one(`SELECT role FROM members WHERE workspace_id = ? AND account_id = ?`, workspaceId, actor.accountId);
    return r?.role === actor.role;
  }

  // ---------------------------------------------------------------- accounts

  async accountByEmail(email: string) {
    const r = await this.db.one(`${ACCOUNT} WHERE email = ?`, email);
    return r && account(r);
  }
  async accountById(id: number) {
    const r = await this.db.one(`${ACCOUNT} WHERE id = ?`, id);
    return r && account(r);
  }
  async createAccount(a: { email: string; passwordHash: string; now: number; personal: { code: string; name: string } }) {
    return this.tx(async (db) => {
      const r = await db.one(`INSERT INTO accounts (email, password_hash, created_at) VALUES (?, ?, ?)
        ON CONFLICT (email) DO NOTHING RETURNING id`, a.email, a.passwordHash, a.now);
      if (!r) return undefined;
      const ws = await db.one(`INSERT INTO workspaces (code, name, owner_id, personal, created_at) VALUES (?, ?, ?, TRUE, ?) RETURNING id`,
        a.personal.code, a.personal.name, r.id, a.now);
      await db.run(`INSERT INTO members (workspace_id, account_id, role, joined_at) VALUES (?, ?, 'owner', ?)`, ws!.id, r.id, a.now);
      return account((await db.one(`${ACCOUNT} WHERE id = ?`, r.id))!);
    });
  }
  async setLoginState(accountId: number, failedLogins: number, lockedUntil: number) {
    await this.db.run(`UPDATE accounts SET failed_logins = ?, locked_until = ? WHERE id = ?`, failedLogins, lockedUntil, accountId);
  }
  async loginFailed(accountId: number, lockAfter: number, lockUntil: number) {
    const r = await this.db.one(`UPDATE accounts SET
        failed_logins = CASE WHEN failed_logins + 1 >= ? THEN 0 ELSE failed_logins + 1 END,
        locked_until = CASE WHEN failed_logins + 1 >= ? THEN ?::bigint ELSE locked_until END
      WHERE id = ? RETURNING failed_logins, locked_until`, lockAfter, lockAfter, lockUntil, accountId);
    return r !== undefined && r.failed_logins === 0 && r.locked_until === lockUntil;
  }
  async setPasswordHash(accountId: number, passwordHash: string) {
    await this.db.run(`UPDATE accounts SET password_hash = ? WHERE id = ?`, passwordHash, accountId);
  }

  // ---------------------------------------------------------------- registrations

  async registration(email: string) {
    const r = await this.db.one(`SELECT * FROM registrations WHERE email = ?`, email);
    return r && {
      email: r.email as string, passwordHash: r.password_hash as string, codeDigest: r.code_digest as string,
      codeExpires: r.code_expires as number, attempts: r.attempts as number, sentAt: r.sent_at as number,
    };
  }
  async putRegistration(r: RegistrationRow) {
    await this.db.run(`INSERT INTO registrations (email, password_hash, code_digest, code_expires, attempts, sent_at)
      VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (email) DO UPDATE SET password_hash = excluded.password_hash,
      code_digest = excluded.code_digest, code_expires = excluded.code_expires, attempts = excluded.attempts,
      sent_at = excluded.sent_at`, r.email, r.passwordHash, r.codeDigest, r.codeExpires, r.attempts, r.sentAt);
  }
  async setRegistrationAttempts(email: string, attempts: number) {
    await this.db.run(`UPDATE registrations SET attempts = ? WHERE email = ?`, attempts, email);
  }
  async deleteRegistration(email: string) {
    await this.db.run(`DELETE FROM registrations WHERE email = ?`, email);
  }

  // ---------------------------------------------------------------- sessions

  async createSession(s: SessionRow) {
    await this.db.run(`INSERT INTO sessions (token_digest, account_id, created_at, expires_at) VALUES (?, ?, ?, ?)`,
      s.tokenDigest, s.accountId, s.createdAt, s.expiresAt);
  }
  async session(tokenDigest: string) {
    const r = await this.db.one(`SELECT * FROM sessions WHERE token_digest = ?`, tokenDigest);
    return r && {
      tokenDigest: r.token_digest as string, accountId: r.account_id as number,
      createdAt: r.created_at as number, expiresAt: r.expires_at as number,
    };
  }
  async extendSession(tokenDigest: string, expiresAt: number) {
    await this.db.run(`UPDATE sessions SET expires_at = ? WHERE token_digest = ?`, expiresAt, tokenDigest);
  }
  async deleteSession(tokenDigest: string) {
    await this.db.run(`DELETE FROM sessions WHERE token_digest = ?`, tokenDigest);
  }
  async deleteSessionsOf(accountId: number, except?: string) {
    await this.db.run(`DELETE FROM sessions WHERE account_id = ? AND token_digest <> ?`, accountId, except ?? "");
  }
  async deleteExpired(now: number) {
    await this.tx(async (db) => {
      await db.run(`DELETE FROM sessions WHERE expires_at <= ?`, now);
      await db.run(`DELETE FROM resets WHERE expires_at <= ?`, now);
      await db.run(`DELETE FROM pending_claims WHERE expires_at <= ?`, now);
      // A registration nobody finished within a day is dropped; its code expired long before.
      await db.run(`DELETE FROM registrations WHERE sent_at <= ?`, now - 86_400_000);
      await db.run(`DELETE FROM limits WHERE window_start <= ?`, now - 3_600_000);
      await db.run(`DELETE FROM drone_signatures WHERE forget_at <= ?`, now);
      await db.run(`DELETE FROM outbox WHERE at <= ?`, now - 86_400_000);
    });
  }

  async createReset(r: { digest: string; accountId: number; expiresAt: number }) {
    await this.db.run(`INSERT INTO resets (digest, account_id, expires_at) VALUES (?, ?, ?)`, r.digest, r.accountId, r.expiresAt);
  }
  async takeReset(digest: string, now: number) {
    // One statement: of two requests with the same link, only one gets the row back.
    const r = await this.db.one(`DELETE FROM resets WHERE digest = ? RETURNING account_id, expires_at`, digest);
    if (!r) return undefined;
    return (r.expires_at as number) > now ? (r.account_id as number) : undefined;
  }

  // ---------------------------------------------------------------- workspaces

  async codeTaken(code: string) {
    return (await this.db.one(`SELECT 1 FROM workspaces WHERE code = ?`, code)) !== undefined;
  }
  async createWorkspace(w: { code: string; name: string; ownerId: number; personal: boolean; now: number }) {
    return this.tx(async (db) => {
      const r = await db.one(`INSERT INTO workspaces (code, name, owner_id, personal, created_at) VALUES (?, ?, ?, ?, ?) RETURNING id`,
        w.code, w.name, w.ownerId, w.personal, w.now);
      await db.run(`INSERT INTO members (workspace_id, account_id, role, joined_at) VALUES (?, ?, 'owner', ?)`, r!.id, w.ownerId, w.now);
      return workspace((await db.one(`${WORKSPACE} WHERE w.id = ?`, r!.id))!);
    });
  }
  async workspace(code: string) {
    const r = await this.db.one(`${WORKSPACE} WHERE w.code = ?`, code);
    return r && workspace(r);
  }
  async workspaceById(id: number) {
    const r = await this.db.one(`${WORKSPACE} WHERE w.id = ?`, id);
    return r && workspace(r);
  }
  async membershipsOf(accountId: number): Promise<MembershipRow[]> {
    const rows = await this.db.rows(`SELECT w.id, w.code, w.name, w.owner_id, a.email AS owner_email, w.personal, w.created_at,
        m.role, m.joined_at
      FROM members m JOIN workspaces w ON w.id = m.workspace_id JOIN accounts a ON a.id = w.owner_id
      WHERE m.account_id = ? ORDER BY m.joined_at DESC, w.id DESC`, accountId);
    return rows.map((r) => ({ ...workspace(r), role: r.role as RoleName, joinedAt: r.joined_at as number }));
  }
  async role(workspaceId: number, accountId: number) {
    const r = await this.db.one(`SELECT role FROM members WHERE workspace_id = ? AND account_id = ?`, workspaceId, accountId);
    return r?.role as RoleName | undefined;
  }
  async renameWorkspace(workspaceId: number, name: string) {
    await this.db.run(`UPDATE workspaces SET name = ? WHERE id = ?`, name, workspaceId);
  }
  async deleteWorkspace(workspaceId: number) {
    // Everything kept for it goes with it (ON DELETE CASCADE).
    await this.db.run(`DELETE FROM workspaces WHERE id = ?`, workspaceId);
  }
  async members(workspaceId: number): Promise<MemberRow[]> {
    const rows = await this.db.rows(`SELECT m.account_id, a.email, m.role, m.joined_at FROM members m JOIN accounts a ON a.id = m.account_id
      WHERE m.workspace_id = ? ORDER BY m.joined_at, a.email`, workspaceId);
    return rows.map((r) => ({ accountId: r.account_id as number, email: r.email as string, role: r.role as RoleName, joinedAt: r.joined_at as number }));
  }
  async addMember(workspaceId: number, accountId: number, role: RoleName, now: number) {
    return (await this.db.run(`INSERT INTO members (workspace_id, account_id, role, joined_at) VALUES (?, ?, ?, ?)
      ON CONFLICT DO NOTHING`, workspaceId, accountId, role, now)) > 0;
  }
  async setRole(workspaceId: number, accountId: number, role: AssignableRole, actor?: Actor) {
    return this.tx(async (db) => {
      const owner = await PostgresStore.lockWorkspace(db, workspaceId);
      if (owner === undefined || owner === accountId || !(await PostgresStore.actorHolds(db, workspaceId, actor))) return undefined;
      const r = await db.one(`SELECT role FROM members WHERE workspace_id = ? AND account_id = ?`, workspaceId, accountId);
      if (!r || r.role === "owner") return undefined;
      await db.run(`UPDATE members SET role = ? WHERE workspace_id = ? AND account_id = ?`, role, workspaceId, accountId);
      return r.role as RoleName;
    });
  }
  async removeMember(workspaceId: number, accountId: number, actor?: Actor) {
    return this.tx(async (db) => {
      const owner = await PostgresStore.lockWorkspace(db, workspaceId);
      if (owner === undefined || owner === accountId || !(await PostgresStore.actorHolds(db, workspaceId, actor))) return false;
      return (await db.run(`DELETE FROM members WHERE workspace_id = ? AND account_id = ? AND role <> 'owner'`, workspaceId, accountId)) > 0;
    });
  }
  async transferOwnership(workspaceId: number, fromId: number, toId: number) {
    return this.tx(async (db) => {
      const owner = await PostgresStore.lockWorkspace(db, workspaceId);
      if (owner !== fromId || fromId === toId) return false;
      if (!(await db.one(`SELECT 1 FROM members WHERE workspace_id = ? AND account_id = ?`, workspaceId, toId))) return false;
      await db.run(`UPDATE members SET role = 'admin' WHERE workspace_id = ? AND account_id = ?`, workspaceId, fromId);
      await db.run(`UPDATE members SET role = 'owner' WHERE workspace_id = ? AND account_id = ?`, workspaceId, toId);
      await db.run(`UPDATE workspaces SET owner_id = ? WHERE id = ?`, toId, workspaceId);
      return true;
    });
  }
  async acceptInvitation(workspaceId: number, accountId: number, email: string, now: number) {
    return this.tx(async (db) => {
      if ((await PostgresStore.lockWorkspace(db, workspaceId)) === undefined) return undefined;
      const r = await db.one(`${INVITATION} WHERE i.workspace_id = ? AND i.email = ?`, workspaceId, email);
      if (!r) return undefined;
      await db.run(`DELETE FROM invitations WHERE workspace_id = ? AND email = ?`, workspaceId, email);
      const joined = (await db.run(`INSERT INTO members (workspace_id, account_id, role, joined_at) VALUES (?, ?, ?, ?)
        ON CONFLICT DO NOTHING`, workspaceId, accountId, r.role, now)) > 0;
      return joined ? invitation(r) : undefined;
    });
  }

  // ---------------------------------------------------------------- invitations

  async invitations(workspaceId: number) {
    return (await this.db.rows(`${INVITATION} WHERE i.workspace_id = ? ORDER BY i.invited_at, i.email`, workspaceId)).map(invitation);
  }
  async invitationsFor(email: string) {
    return (await this.db.rows(`${INVITATION} WHERE i.email = ? ORDER BY i.invited_at`, email)).map(invitation);
  }
  async invitation(workspaceId: number, email: string) {
    const r = await this.db.one(`${INVITATION} WHERE i.workspace_id = ? AND i.email = ?`, workspaceId, email);
    return r && invitation(r);
  }
  async putInvitation(i: { workspaceId: number; email: string; role: AssignableRole; invitedBy: number; invitedAt: number }) {
    await this.db.run(`INSERT INTO invitations (workspace_id, email, role, invited_by, invited_at) VALUES (?, ?, ?, ?, ?)
      ON CONFLICT (workspace_id, email) DO UPDATE SET role = excluded.role, invited_by = excluded.invited_by,
      invited_at = excluded.invited_at`, i.workspaceId, i.email, i.role, i.invitedBy, i.invitedAt);
  }
  async deleteInvitation(workspaceId: number, email: string) {
    return (await this.db.run(`DELETE FROM invitations WHERE workspace_id = ? AND email = ?`, workspaceId, email)) > 0;
  }

  // ---------------------------------------------------------------- overrides

  async overrides(workspaceId: number): Promise<Overrides> {
    const out: Record<string, boolean> = {};
    for (const r of await this.db.rows(`SELECT key, value FROM overrides WHERE workspace_id = ? ORDER BY key`, workspaceId)) {
      out[r.key as string] = r.value === true;
    }
    return out as Overrides;
  }
  async saveOverrides(workspaceId: number, overrides: Overrides) {
    await this.tx(async (db) => {
      if ((await PostgresStore.lockWorkspace(db, workspaceId)) === undefined) return;
      await db.run(`DELETE FROM overrides WHERE workspace_id = ?`, workspaceId);
      for (const [k, v] of Object.entries(overrides)) {
        await db.run(`INSERT INTO overrides (workspace_id, key, value) VALUES (?, ?, ?)`, workspaceId, k, v);
      }
    });
  }

  // ---------------------------------------------------------------- notifications

  async notify(n: { accountId: number; title: string; body: string; kind: string; workspaceCode: string | null; at: number }) {
    await this.db.run(`INSERT INTO notifications (account_id, title, body, kind, workspace_code, at) VALUES (?, ?, ?, ?, ?, ?)`,
      n.accountId, n.title, n.body, n.kind, n.workspaceCode, n.at);
  }
  async notifications(accountId: number, limit: number): Promise<NotificationRow[]> {
    const rows = await this.db.rows(`SELECT * FROM notifications WHERE account_id = ? ORDER BY at DESC, id DESC LIMIT ?`, accountId, limit);
    return rows.map((r) => ({
      id: r.id as number, accountId: r.account_id as number, title: r.title as string, body: r.body as string,
      kind: r.kind as string, workspaceCode: r.workspace_code as string | null, at: r.at as number, read: r.read === true,
    }));
  }
  async markRead(accountId: number, ids: number[] | undefined) {
    if (ids === undefined) return this.db.run(`UPDATE notifications SET read = TRUE WHERE account_id = ? AND NOT read`, accountId);
    if (ids.length === 0) return 0;
    return this.db.run(`UPDATE notifications SET read = TRUE WHERE account_id = ? AND NOT read AND id = ANY(?::bigint[])`, accountId, ids);
  }

  // ---------------------------------------------------------------- activity and downloads

  async addActivity(workspaceId: number, a: Omit<ActivityRow, "id">) {
    await this.db.run(ACTIVITY_INSERT, ...activityArgs(workspaceId, a));
  }
  async activity(workspaceId: number, limit: number): Promise<ActivityRow[]> {
    const rows = await this.db.rows(`SELECT * FROM activity WHERE workspace_id = ? ORDER BY at DESC, id DESC LIMIT ?`, workspaceId, limit);
    return rows.map((r) => ({
      id: r.id as number, kind: r.kind as string, level: r.level as string, title: r.title as string,
      detail: r.detail as string, tags: JSON.parse(r.tags as string) as string[], by: r.by_email as string, at: r.at as number,
    }));
  }
  async addDownloadEvent(workspaceId: number, e: Omit<DownloadEventRow, "id">) {
    await this.db.run(`INSERT INTO download_events (workspace_id, build, hkey, ip, city, country, at) VALUES (?, ?, ?, ?, ?, ?, ?)`,
      workspaceId, e.build, e.hkey, e.ip, e.city, e.country, e.at);
  }
  async downloadEvents(workspaceId: number, limit: number): Promise<DownloadEventRow[]> {
    const rows = await this.db.rows(`SELECT * FROM download_events WHERE workspace_id = ? ORDER BY at DESC, id DESC LIMIT ?`, workspaceId, limit);
    return rows.map((r) => ({
      id: r.id as number, build: r.build as string | null, hkey: r.hkey as string | null, ip: r.ip as string | null,
      city: r.city as string | null, country: r.country as string | null, at: r.at as number,
    }));
  }

  // ---------------------------------------------------------------- builds per drone

  async setInstalled(workspaceId: number, hkey: string, build: string, at: number) {
    await this.db.run(`INSERT INTO installed (workspace_id, hkey, build, at) VALUES (?, ?, ?, ?)
      ON CONFLICT (workspace_id, hkey) DO UPDATE SET build = excluded.build, at = excluded.at`, workspaceId, hkey, build, at);
  }
  async installed(workspaceId: number, hkeys: string[] | undefined) {
    const rows = hkeys === undefined
      ? await this.db.rows(`SELECT hkey, build, at FROM installed WHERE workspace_id = ? ORDER BY hkey`, workspaceId)
      : hkeys.length === 0 ? []
      : await this.db.rows(`SELECT hkey, build, at FROM installed WHERE workspace_id = ? AND hkey = ANY(?::text[]) ORDER BY hkey`, workspaceId, hkeys);
    return rows.map((r) => ({ hkey: r.hkey as string, build: r.build as string, at: r.at as number }));
  }

  // ---------------------------------------------------------------- builds assigned to drones

  async assignment(hkey: string) {
    const r = await this.db.one(`SELECT * FROM assignments WHERE hkey = ?`, hkey);
    return r && assignmentOf(r);
  }
  async putAssignment(a: AssignmentRow) {
    return this.tx(async (db) => {
      // The claim's row stays as read until the assignment is in.
      const held = await db.one(`SELECT workspace_id FROM claims WHERE hkey = ? FOR SHARE`, a.hkey);
      if (!held || held.workspace_id !== a.workspaceId) return false;
      await db.run(`INSERT INTO assignments (hkey, workspace_id, build, by_email, at) VALUES (?, ?, ?, ?, ?)
        ON CONFLICT (hkey) DO UPDATE SET workspace_id = excluded.workspace_id, build = excluded.build,
        by_email = excluded.by_email, at = excluded.at`, a.hkey, a.workspaceId, a.build, a.by, a.at);
      return true;
    });
  }
  async deleteAssignment(hkey: string, workspaceId: number) {
    return (await this.db.run(`DELETE FROM assignments WHERE hkey = ? AND workspace_id = ?`, hkey, workspaceId)) > 0;
  }
  async assignments(workspaceId: number, hkeys: string[] | undefined) {
    const rows = hkeys === undefined
      ? await this.db.rows(`SELECT * FROM assignments WHERE workspace_id = ? ORDER BY hkey`, workspaceId)
      : hkeys.length === 0 ? []
      : await this.db.rows(`SELECT * FROM assignments WHERE workspace_id = ? AND hkey = ANY(?::text[]) ORDER BY hkey`, workspaceId, hkeys);
    return rows.map(assignmentOf);
  }
  async completeAssignment(hkey: string, workspaceId: number, build: string, event: { ip: string | null; at: number }) {
    return this.tx(async (db) => {
      const gone = await db.run(`DELETE FROM assignments WHERE hkey = ? AND workspace_id = ? AND build = ?`, hkey, workspaceId, build);
      if (gone === 0) return false;
      await db.run(`INSERT INTO installed (workspace_id, hkey, build, at) VALUES (?, ?, ?, ?)
        ON CONFLICT (workspace_id, hkey) DO UPDATE SET build = excluded.build, at = excluded.at`, workspaceId, hkey, build, event.at);
      await db.run(`INSERT INTO download_events (workspace_id, build, hkey, ip, city, country, at) VALUES (?, ?, ?, ?, NULL, NULL, ?)`,
        workspaceId, build, hkey, event.ip, event.at);
      return true;
    });
  }

  // ---------------------------------------------------------------- claimed drones

  async claim(hkey: string) {
    const r = await this.db.one(`SELECT * FROM claims WHERE hkey = ?`, hkey);
    return r && claimOf(r);
  }
  async claims(workspaceId: number, hkeys: string[] | undefined) {
    const rows = hkeys === undefined
      ? await this.db.rows(`SELECT * FROM claims WHERE workspace_id = ? ORDER BY hkey`, workspaceId)
      : hkeys.length === 0 ? []
      : await this.db.rows(`SELECT * FROM claims WHERE workspace_id = ? AND hkey = ANY(?::text[]) ORDER BY hkey`, workspaceId, hkeys);
    return rows.map(claimOf);
  }
  async putPendingClaim(p: PendingClaimRow) {
    await this.tx(async (db) => {
      await db.run(`DELETE FROM pending_claims WHERE hkey = ? AND workspace_id = ?`, p.hkey, p.workspaceId);
      await db.run(`INSERT INTO pending_claims (nonce, hkey, workspace_id, key_digest, by_email, expires_at) VALUES (?, ?, ?, ?, ?, ?)`,
        p.nonce, p.hkey, p.workspaceId, p.keyDigest, p.by, p.expiresAt);
    });
  }
  async pendingClaim(nonce: string) {
    const r = await this.db.one(`SELECT * FROM pending_claims WHERE nonce = ?`, nonce);
    return r && {
      nonce: r.nonce as string, hkey: r.hkey as string, workspaceId: r.workspace_id as number,
      keyDigest: r.key_digest as string, by: r.by_email as string, expiresAt: r.expires_at as number,
    };
  }
  async completeClaim(nonce: string, holderDigest: string | null, now: number, activity: Omit<ActivityRow, "id">, lost: Omit<ActivityRow, "id">) {
    return this.tx(async (db) => {
      // Taking the pending claim's row first makes a second confirmation of the same claim wait, then find it gone.
      const p = await db.one(`SELECT * FROM pending_claims WHERE nonce = ? AND expires_at > ? FOR UPDATE`, nonce, now);
      if (!p) return false;
      // The drone's key serializes claims of one drone from different workspaces.
      await db.run(`SELECT pg_advisory_xact_lock(hashtext('vuzi-drone:' || ?::text))`, p.hkey);
      const cur = await db.one(`SELECT workspace_id, key_digest FROM claims WHERE hkey = ?`, p.hkey);
      if (((cur?.key_digest as string | undefined) ?? null) !== holderDigest) return false;
      await db.run(`DELETE FROM pending_claims WHERE hkey = ?`, p.hkey);
      await db.run(`INSERT INTO claims (hkey, workspace_id, key_digest, by_email, at) VALUES (?, ?, ?, ?, ?)
        ON CONFLICT (hkey) DO UPDATE SET workspace_id = excluded.workspace_id, key_digest = excluded.key_digest,
        by_email = excluded.by_email, at = excluded.at`, p.hkey, p.workspace_id, p.key_digest, p.by_email, now);
      await db.run(`DELETE FROM assignments WHERE hkey = ? AND workspace_id <> ?`, p.hkey, p.workspace_id);
      await db.run(ACTIVITY_INSERT, ...activityArgs(p.workspace_id, activity));
      if (cur && cur.workspace_id !== p.workspace_id) await db.run(ACTIVITY_INSERT, ...activityArgs(cur.workspace_id, lost));
      return true;
    });
  }
  async releaseClaim(hkey: string, workspaceId: number) {
    return this.tx(async (db) => {
      const gone = await db.run(`DELETE FROM claims WHERE hkey = ? AND workspace_id = ?`, hkey, workspaceId);
      if (gone > 0) await db.run(`DELETE FROM assignments WHERE hkey = ? AND workspace_id = ?`, hkey, workspaceId);
      return gone > 0;
    });
  }

  // ---------------------------------------------------------------- public drones

  async publicDrones(workspaceId: number) {
    const rows = await this.db.rows(`SELECT address, hkey FROM public_drones WHERE workspace_id = ? ORDER BY added_at, address`, workspaceId);
    return rows.map((r) => ({ address: r.address as string, key: r.hkey as string | null }));
  }
  async putPublicDrone(workspaceId: number, address: string, key: string | null, addedBy: number, now: number) {
    const r = await this.db.one(`INSERT INTO public_drones (workspace_id, address, hkey, added_by, added_at) VALUES (?, ?, ?, ?, ?)
      ON CONFLICT (workspace_id, address) DO UPDATE SET hkey = COALESCE(excluded.hkey, public_drones.hkey)
      RETURNING address, hkey`, workspaceId, address, key, addedBy, now);
    return { address: r!.address as string, key: r!.hkey as string | null };
  }
  async deletePublicDrone(workspaceId: number, address: string) {
    return (await this.db.run(`DELETE FROM public_drones WHERE workspace_id = ? AND address = ?`, workspaceId, address)) > 0;
  }

  // ---------------------------------------------------------------- drone names

  async droneNames(accountId: number, keys: string[] | undefined) {
    const rows = keys === undefined
      ? await this.db.rows(`SELECT hkey, name FROM drone_names WHERE account_id = ? ORDER BY hkey`, accountId)
      : keys.length === 0 ? []
      : await this.db.rows(`SELECT hkey, name FROM drone_names WHERE account_id = ? AND hkey = ANY(?::text[]) ORDER BY hkey`, accountId, keys);
    const out: Record<string, string> = {};
    for (const r of rows) out[r.hkey as string] = r.name as string;
    return out;
  }
  async setDroneName(accountId: number, hkey: string, name: string | null) {
    if (name === null) await this.db.run(`DELETE FROM drone_names WHERE account_id = ? AND hkey = ?`, accountId, hkey);
    else await this.db.run(`INSERT INTO drone_names (account_id, hkey, name) VALUES (?, ?, ?)
      ON CONFLICT (account_id, hkey) DO UPDATE SET name = excluded.name`, accountId, hkey, name);
  }

  // ---------------------------------------------------------------- configurations

  async configs(workspaceId: number) {
    return (await this.db.rows(`SELECT * FROM configs WHERE workspace_id = ? ORDER BY seq`, workspaceId)).map(configOf);
  }
  async config(id: string) {
    const r = await this.db.one(`SELECT * FROM configs WHERE id = ?`, id);
    return r && configOf(r);
  }
  async putConfig(c: ConfigRow) {
    await this.db.run(`INSERT INTO configs (id, workspace_id, name, settings, updated_at) VALUES (?, ?, ?, ?, ?)
      ON CONFLICT (id) DO UPDATE SET name = excluded.name, settings = excluded.settings, updated_at = excluded.updated_at
      WHERE configs.workspace_id = excluded.workspace_id`,
      c.id, c.workspaceId, c.name, JSON.stringify(c.settings), c.updatedAt);
  }
  async deleteConfig(id: string) {
    return (await this.db.run(`DELETE FROM configs WHERE id = ?`, id)) > 0;
  }

  // ---------------------------------------------------------------- shared state

  async hit(key: string, windowMs: number, now: number) {
    const r = await this.db.one(`INSERT INTO limits (key, window_start, count) VALUES (?, ?, 1)
      ON CONFLICT (key) DO UPDATE SET
        count = CASE WHEN excluded.window_start - limits.window_start >= ? THEN 1 ELSE limits.count + 1 END,
        window_start = CASE WHEN excluded.window_start - limits.window_start >= ? THEN excluded.window_start ELSE limits.window_start END
      RETURNING count`, key, now, windowMs, windowMs);
    return r!.count as number;
  }
  async spaced(key: string, gapMs: number, now: number) {
    return (await this.db.one(`INSERT INTO limits (key, window_start, count) VALUES (?, ?, 1)
      ON CONFLICT (key) DO UPDATE SET window_start = excluded.window_start
      WHERE excluded.window_start - limits.window_start >= ? RETURNING 1 AS done`, key, now, gapMs)) !== undefined;
  }
  async firstUse(signature: string, forgetAt: number) {
    return (await this.db.run(`INSERT INTO drone_signatures (signature, forget_at) VALUES (?, ?) ON CONFLICT DO NOTHING`, signature, forgetAt)) > 0;
  }
  async queueMail(m: OutboxMessage, now: number) {
    await this.db.run(`INSERT INTO outbox (recipient, message, at) VALUES (?, ?, ?)`, m.to, JSON.stringify(m), now);
  }
  async mailFor(email: string) {
    return (await this.db.rows(`SELECT message FROM outbox WHERE recipient = ? ORDER BY id`, email))
      .map((r) => JSON.parse(r.message as string) as OutboxMessage);
  }

  async ping() {
    await this.db.one(`SELECT 1`);
  }
  async close() {
    await this.pool.end();
  }
}
