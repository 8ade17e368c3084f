// Storage of the workspace service. Every method is one atomic unit of work
// and returns a promise; the embedded SQLite store and the PostgreSQL store
// implement it alike. A method that reads and then writes does both in one
// transaction and takes the locks it needs, so several service processes on
// one database give the same answers as one. Everything that must be shared
// between those processes (rate limits, drone signatures seen, the outbox)
// lives here too.
// Times are milliseconds since the epoch; e-mails are stored lower case.

import type { AssignableRole, OutboxMessage, Overrides } from "../api.js";

export type RoleName = "owner" | AssignableRole;

export interface AccountRow {
  id: number;
  email: string;
  passwordHash: string;
  createdAt: number;
  failedLogins: number;
  lockedUntil: number;
}

export interface RegistrationRow {
  email: string;
  passwordHash: string;
  codeDigest: string;
  codeExpires: number;
  attempts: number;
  sentAt: number;
}

export interface SessionRow {
  tokenDigest: string;
  accountId: number;
  createdAt: number;
  expiresAt: number;
}

export interface WorkspaceRow {
  id: number;
  code: string;
  name: string;
  ownerId: number;
  ownerEmail: string;
  personal: boolean;
  createdAt: number;
}

/** A workspace as one member sees it. */
export interface MembershipRow extends WorkspaceRow {
  role: RoleName;
  joinedAt: number;
}

export interface MemberRow {
  accountId: number;
  email: string;
  role: RoleName;
  joinedAt: number;
}

export interface InvitationRow {
  workspaceId: number;
  workspaceCode: string;
  workspaceName: string;
  email: string;
  role: AssignableRole;
  invitedBy: number;
  invitedAt: number;
}

export interface NotificationRow {
  id: number;
  accountId: number;
  title: string;
  body: string;
  kind: string;
  workspaceCode: string | null;
  at: number;
  read: boolean;
}

export interface ActivityRow {
  id: number;
  kind: string;
  level: string;
  title: string;
  detail: string;
  tags: string[];
  by: string;
  at: number;
}

export interface DownloadEventRow {
  id: number;
  build: string | null;
  hkey: string | null;
  ip: string | null;
  city: string | null;
  country: string | null;
  at: number;
}

/** A build assigned to a drone; one per drone, held by the workspace that made it. */
export interface AssignmentRow {
  hkey: string;
  workspaceId: number;
  build: string;
  by: string;
  at: number;
}

/** The workspace a drone belongs to, and the digest of its credential (the key its requests are signed with). */
export interface ClaimRow {
  hkey: string;
  workspaceId: number;
  keyDigest: string;
  by: string;
  at: number;
}

/** A claim waiting for the drone's proofs. */
export interface PendingClaimRow {
  nonce: string;
  hkey: string;
  workspaceId: number;
  keyDigest: string;
  by: string;
  expiresAt: number;
}

export interface ConfigRow {
  id: string;
  workspaceId: number;
  name: string;
  settings: Record<string, string>;
  updatedAt: number;
}

export interface Store {
  // accounts
  accountByEmail(email: string): Promise<AccountRow | undefined>;
  accountById(id: number): Promise<AccountRow | undefined>;
  /** Makes the account with its personal workspace; undefined when the e-mail is taken. */
  createAccount(a: { email: string; passwordHash: string; now: number; personal: { code: string; name: string } }): Promise<AccountRow | undefined>;
  setLoginState(accountId: number, failedLogins: number, lockedUntil: number): Promise<void>;
  /**
   * Counts one wrong password. The count reaching `lockAfter` locks the account until
   * `lockUntil` and starts the count again; answers whether this failure locked it.
   */
  loginFailed(accountId: number, lockAfter: number, lockUntil: number): Promise<boolean>;
  setPasswordHash(accountId: number, passwordHash: string): Promise<void>;

  // registrations waiting for their e-mail code
  registration(email: string): Promise<RegistrationRow | undefined>;
  putRegistration(r: RegistrationRow): Promise<void>;
  setRegistrationAttempts(email: string, attempts: number): Promise<void>;
  deleteRegistration(email: string): Promise<void>;

  // sign-in sessions
  createSession(s: SessionRow): Promise<void>;
  session(tokenDigest: string): Promise<SessionRow | undefined>;
  extendSession(tokenDigest: string, expiresAt: number): Promise<void>;
  deleteSession(tokenDigest: string): Promise<void>;
  /** Ends every session of the account but the one given. */
  deleteSessionsOf(accountId: number, except?: string): Promise<void>;
  deleteExpired(now: number): Promise<void>;

  // password reset links
  createReset(r: { digest: string; accountId: number; expiresAt: number }): Promise<void>;
  /** Removes the link and answers its account when it was valid. */
  takeReset(digest: string, now: number): Promise<number | undefined>;

  // workspaces and membership
  codeTaken(code: string): Promise<boolean>;
  createWorkspace(w: { code: string; name: string; ownerId: number; personal: boolean; now: number }): Promise<WorkspaceRow>;
  workspace(code: string): Promise<WorkspaceRow | undefined>;
  workspaceById(id: number): Promise<WorkspaceRow | undefined>;
  membershipsOf(accountId: number): Promise<MembershipRow[]>;
  role(workspaceId: number, accountId: number): Promise<RoleName | undefined>;
  renameWorkspace(workspaceId: number, name: string): Promise<void>;
  /** Removes the workspace and everything kept for it. */
  deleteWorkspace(workspaceId: number): Promise<void>;
  members(workspaceId: number): Promise<MemberRow[]>;
  /** False when the account is a member already. */
  addMember(workspaceId: number, accountId: number, role: RoleName, now: number): Promise<boolean>;
  /**
   * Gives a member other than the owner a new role; answers the role it had, or undefined
   * when nothing changed: not a member, the owner, or `actor` no longer holds `actor.role`
   * (the role the change was allowed for).
   */
  setRole(workspaceId: number, accountId: number, role: AssignableRole, actor?: Actor): Promise<RoleName | undefined>;
  /** Removes a member other than the owner, under the same condition on `actor` as setRole. */
  removeMember(workspaceId: number, accountId: number, actor?: Actor): Promise<boolean>;
  /** Only the current owner hands over, to a member; the old owner becomes an admin. False when nothing changed. */
  transferOwnership(workspaceId: number, fromId: number, toId: number): Promise<boolean>;
  /**
   * The invitation of `email` becomes the account's membership, once: answers the
   * invitation when this call made the member, undefined when there was none or the
   * account is a member already (the invitation is gone either way).
   */
  acceptInvitation(workspaceId: number, accountId: number, email: string, now: number): Promise<InvitationRow | undefined>;

  // invitations (for e-mails without an account yet)
  invitations(workspaceId: number): Promise<InvitationRow[]>;
  invitationsFor(email: string): Promise<InvitationRow[]>;
  invitation(workspaceId: number, email: string): Promise<InvitationRow | undefined>;
  putInvitation(i: { workspaceId: number; email: string; role: AssignableRole; invitedBy: number; invitedAt: number }): Promise<void>;
  deleteInvitation(workspaceId: number, email: string): Promise<boolean>;

  // permission overrides
  overrides(workspaceId: number): Promise<Overrides>;
  saveOverrides(workspaceId: number, overrides: Overrides): Promise<void>;

  // notifications
  notify(n: { accountId: number; title: string; body: string; kind: string; workspaceCode: string | null; at: number }): Promise<void>;
  notifications(accountId: number, limit: number): Promise<NotificationRow[]>;
  /** Marks the given ids (all when undefined) read; answers how many changed. */
  markRead(accountId: number, ids: number[] | undefined): Promise<number>;

  // activity and build downloads
  addActivity(workspaceId: number, a: Omit<ActivityRow, "id">): Promise<void>;
  activity(workspaceId: number, limit: number): Promise<ActivityRow[]>;
  addDownloadEvent(workspaceId: number, e: Omit<DownloadEventRow, "id">): Promise<void>;
  downloadEvents(workspaceId: number, limit: number): Promise<DownloadEventRow[]>;

  // builds per drone
  setInstalled(workspaceId: number, hkey: string, build: string, at: number): Promise<void>;
  installed(workspaceId: number, hkeys: string[] | undefined): Promise<{ hkey: string; build: string; at: number }[]>;

  // builds assigned to drones, waiting for the drone to install them
  assignment(hkey: string): Promise<AssignmentRow | undefined>;
  /** Sets the drone's assignment when `a.workspaceId` holds the drone's claim; answers whether it did. */
  putAssignment(a: AssignmentRow): Promise<boolean>;
  /** Removes the drone's assignment if `workspaceId` holds it. */
  deleteAssignment(hkey: string, workspaceId: number): Promise<boolean>;
  assignments(workspaceId: number, hkeys: string[] | undefined): Promise<AssignmentRow[]>;
  /**
   * Ends the drone's assignment of `build` made by `workspaceId`, recording it as
   * installed (and a download event) there; answers whether there was one.
   */
  completeAssignment(hkey: string, workspaceId: number, build: string, event: { ip: string | null; at: number }): Promise<boolean>;

  // drones claimed by workspaces
  claim(hkey: string): Promise<ClaimRow | undefined>;
  claims(workspaceId: number, hkeys: string[] | undefined): Promise<ClaimRow[]>;
  /** Stores a claim waiting for its proofs, replacing the workspace's earlier ones for the drone. */
  putPendingClaim(p: PendingClaimRow): Promise<void>;
  pendingClaim(nonce: string): Promise<PendingClaimRow | undefined>;
  /**
   * Makes the pending claim the drone's claim, provided it has not expired and the drone's
   * current credential digest is still `holderDigest` (null: unclaimed). Other workspaces'
   * assignments for the drone end; `activity` is recorded in the claiming workspace, and
   * `lost` in the workspace that held the drone before, when another did.
   */
  completeClaim(nonce: string, holderDigest: string | null, now: number, activity: Omit<ActivityRow, "id">, lost: Omit<ActivityRow, "id">): Promise<boolean>;
  /** Ends the workspace's claim of the drone, and its assignment. */
  releaseClaim(hkey: string, workspaceId: number): Promise<boolean>;

  // public drone addresses
  publicDrones(workspaceId: number): Promise<{ address: string; key: string | null }[]>;
  /** Adds or updates; a null key keeps a key already registered. Answers what is stored. */
  putPublicDrone(workspaceId: number, address: string, key: string | null, addedBy: number, now: number): Promise<{ address: string; key: string | null }>;
  deletePublicDrone(workspaceId: number, address: string): Promise<boolean>;

  // drone names, per account
  droneNames(accountId: number, keys: string[] | undefined): Promise<Record<string, string>>;
  setDroneName(accountId: number, hkey: string, name: string | null): Promise<void>;

  // saved configurations
  configs(workspaceId: number): Promise<ConfigRow[]>;
  config(id: string): Promise<ConfigRow | undefined>;
  putConfig(c: ConfigRow): Promise<void>;
  deleteConfig(id: string): Promise<boolean>;

  // shared by every service process on the database
  /**
   * Counts one hit of `key` in its window (which starts at its first hit and lasts
   * `windowMs`); answers the hits so far in the window, this one included.
   */
  hit(key: string, windowMs: number, now: number): Promise<number>;
  /** Records `now` for `key` unless the last record is less than `gapMs` old; answers whether it did. */
  spaced(key: string, gapMs: number, now: number): Promise<boolean>;
  /** Remembers a drone request's signature until `forgetAt`; false when it was seen before. */
  firstUse(signature: string, forgetAt: number): Promise<boolean>;
  /** Queues an outgoing e-mail; kept a day for the mail forwarder and the development outbox. */
  queueMail(m: OutboxMessage, now: number): Promise<void>;
  mailFor(email: string): Promise<OutboxMessage[]>;

  /** Throws when the database cannot be reached. */
  ping(): Promise<void>;
  close(): Promise<void>;
}

/** Who asked for a membership change, and with which role the change was allowed. */
export interface Actor {
  accountId: number;
  role: RoleName;
}
