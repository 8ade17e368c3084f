// Schema of the embedded database. Each entry is one migration, applied in
// order once; the database records how many ran in `PRAGMA user_version`.
// The PostgreSQL schema (postgres-schema.ts) has the same versions.

export const MIGRATIONS: string[] = [
  `
  CREATE TABLE accounts (
    id            INTEGER PRIMARY KEY,
    email         TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    created_at    INTEGER NOT NULL,
    failed_logins INTEGER NOT NULL DEFAULT 0,
    locked_until  INTEGER NOT NULL DEFAULT 0
  );
  CREATE TABLE registrations (
    email         TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL,
    code_digest   TEXT NOT NULL,
    code_expires  INTEGER NOT NULL,
    attempts      INTEGER NOT NULL DEFAULT 0,
    sent_at       INTEGER NOT NULL
  );
  CREATE TABLE sessions (
    token_digest TEXT PRIMARY KEY,
    account_id   INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    created_at   INTEGER NOT NULL,
    expires_at   INTEGER NOT NULL
  );
  CREATE INDEX sessions_account ON sessions(account_id);
  CREATE TABLE resets (
    digest     TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
  );
  CREATE TABLE workspaces (
    id         INTEGER PRIMARY KEY,
    code       TEXT NOT NULL UNIQUE,
    name       TEXT NOT NULL,
    owner_id   INTEGER NOT NULL REFERENCES accounts(id),
    personal   INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
  );
  CREATE TABLE members (
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    account_id   INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    role         TEXT NOT NULL,
    joined_at    INTEGER NOT NULL,
    PRIMARY KEY (workspace_id, account_id)
  );
  CREATE INDEX members_account ON members(account_id);
  CREATE TABLE invitations (
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    email        TEXT NOT NULL,
    role         TEXT NOT NULL,
    invited_by   INTEGER NOT NULL,
    invited_at   INTEGER NOT NULL,
    PRIMARY KEY (workspace_id, email)
  );
  CREATE INDEX invitations_email ON invitations(email);
  CREATE TABLE overrides (
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    key          TEXT NOT NULL,
    value        INTEGER NOT NULL,
    PRIMARY KEY (workspace_id, key)
  );
  CREATE TABLE notifications (
    id             INTEGER PRIMARY KEY,
    account_id     INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    title          TEXT NOT NULL,
    body           TEXT NOT NULL,
    kind           TEXT NOT NULL,
    workspace_code TEXT,
    at             INTEGER NOT NULL,
    read           INTEGER NOT NULL DEFAULT 0
  );
  CREATE INDEX notifications_account ON notifications(account_id, at);
  CREATE TABLE activity (
    id           INTEGER PRIMARY KEY,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    kind         TEXT NOT NULL,
    level        TEXT NOT NULL,
    title        TEXT NOT NULL,
    detail       TEXT NOT NULL,
    tags         TEXT NOT NULL,
    by_email     TEXT NOT NULL,
    at           INTEGER NOT NULL
  );
  CREATE INDEX activity_workspace ON activity(workspace_id, at);
  CREATE TABLE download_events (
    id           INTEGER PRIMARY KEY,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    build        TEXT,
    hkey         TEXT,
    ip           TEXT,
    city         TEXT,
    country      TEXT,
    at           INTEGER NOT NULL
  );
  CREATE INDEX download_events_workspace ON download_events(workspace_id, at);
  CREATE TABLE installed (
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    hkey         TEXT NOT NULL,
    build        TEXT NOT NULL,
    at           INTEGER NOT NULL,
    PRIMARY KEY (workspace_id, hkey)
  );
  CREATE TABLE public_drones (
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    address      TEXT NOT NULL,
    hkey         TEXT,
    added_by     INTEGER NOT NULL,
    added_at     INTEGER NOT NULL,
    PRIMARY KEY (workspace_id, address)
  );
  CREATE TABLE drone_names (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    hkey       TEXT NOT NULL,
    name       TEXT NOT NULL,
    PRIMARY KEY (account_id, hkey)
  );
  CREATE TABLE configs (
    id           TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    name         TEXT NOT NULL,
    settings     TEXT NOT NULL,
    updated_at   INTEGER NOT NULL
  );
  CREATE INDEX configs_workspace ON configs(workspace_id);
  `,
  `
  CREATE TABLE assignments (
    hkey         TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    build        TEXT NOT NULL,
    by_email     TEXT NOT NULL,
    at           INTEGER NOT NULL
  );
  CREATE INDEX assignments_workspace ON assignments(workspace_id);
  `,
  `
  CREATE TABLE claims (
    hkey         TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    key_digest   TEXT NOT NULL,
    by_email     TEXT NOT NULL,
    at           INTEGER NOT NULL
  );
  CREATE INDEX claims_workspace ON claims(workspace_id);
  CREATE TABLE pending_claims (
    nonce        TEXT PRIMARY KEY,
    hkey         TEXT NOT NULL,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    key_digest   TEXT NOT NULL,
    by_email     TEXT NOT NULL,
    expires_at   INTEGER NOT NULL
  );
  CREATE INDEX pending_claims_drone ON pending_claims(hkey, workspace_id);
  `,
  `
  CREATE TABLE limits (
    key          TEXT PRIMARY KEY,
    window_start INTEGER NOT NULL,
    count        INTEGER NOT NULL
  );
  CREATE TABLE drone_signatures (
    signature TEXT PRIMARY KEY,
    forget_at INTEGER NOT NULL
  );
  CREATE INDEX drone_signatures_forget ON drone_signatures(forget_at);
  CREATE TABLE outbox (
    id        INTEGER PRIMARY KEY,
    recipient TEXT NOT NULL,
    message   TEXT NOT NULL,
    at        INTEGER NOT NULL
  );
  CREATE INDEX outbox_recipient ON outbox(recipient, id);
  `,
];
