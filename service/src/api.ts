// Request and answer types of the workspace service's /api/v1/ API, and the
// route map (`Routes`) that ties each method and path to them.
//
// The page imports this module by relative path and the service builds its
// routes against it, so both sides fail to compile when they drift apart.
// Types only: no imports, no runtime values, nothing Node-specific.

// ---------------------------------------------------------------- common

/** Every answer that is not a success: HTTP status 4xx/5xx with this body. */
export interface ErrorAnswer {
  error: ErrorCode | string;
  /**
   * The part of the request that was refused, as a JSON path into the body,
   * the query or the path's parameters: "$.workspace", "$.tags[2]",
   * "$.settings[\"a.b\"]", "$" for the whole of it. Only on refusals of a
   * request's form (requestRejected, emailInvalid, passwordWeak, codeFormat).
   */
  field?: string;
}

/** Answer of requests whose success carries nothing else. */
export interface OkAnswer {
  ok: true;
}

/**
 * `error` texts the service sends. The HTTP status goes with the code:
 * 401 "not authorised", badCredentials; 403 "forbidden", locked,
 * onlyOwnerCanTransfer; 404 "no such configuration", notAMember, notFound;
 * 409 emailExists, ownerCannotLeave, transferOwnershipInstead,
 * mustAcceptFirst, personalWorkspace, personalNoUsers, alreadyExists,
 * droneInAnotherWorkspace, droneNotClaimed;
 * 429 tooSoon, tooManyAttempts, tooManyRequests; 400 the rest of the
 * account codes and requestRejected (413/415 also carry requestRejected);
 * 500 serverProblem.
 */
export type ErrorCode =
  | "not authorised"
  | "forbidden"
  | "no such configuration"
  | "badCredentials"
  | "emailExists"
  | "emailInvalid"
  | "passwordWeak"
  | "codeWrong"
  | "codeExpired"
  | "codeFormat"
  | "tooSoon"
  | "tooManyAttempts"
  | "mailFailed"
  | "locked"
  | "notAMember"
  | "ownerCannotLeave"
  | "onlyOwnerCanTransfer"
  | "transferOwnershipInstead"
  | "mustAcceptFirst"
  | "noWorkspaceYet"
  | "personalWorkspace"
  | "personalNoUsers"
  | "alreadyExists"
  | "droneInAnotherWorkspace"
  | "droneNotClaimed"
  | "notFound"
  | "tooManyRequests"
  | "requestRejected"
  | "serverProblem";

/** Header that carries the service token on every signed-in request. */
export type TokenHeader = "X-Vuzi-Token";

/** Time text: ISO 8601 in UTC, e.g. "2026-08-13T09:41:07.000Z". Sorts as text. */
export type TimeText = string;

/** Role as the service names it in answers about members and the caller. */
export type Role = "Owner" | "Admin" | "Operator" | "Viewer";
/** Role as requests carry it (and as invitations answer it). */
export type RoleLower = "admin" | "operator" | "viewer" | "owner";
/** Roles that can be given by invitation or in the permission table. */
export type AssignableRole = "admin" | "operator" | "viewer";

export type Permission = "drones" | "map" | "activity" | "users" | "perms" | "workspace";
/** Key of a permission override: permission id, ":" and the lower-case role, e.g. "activity:viewer". */
export type OverrideKey = `${Exclude<Permission, "workspace">}:${AssignableRole}`;
export type Overrides = Partial<Record<OverrideKey, boolean>>;

// ---------------------------------------------------------------- accounts

/** POST auth/register/ */
export interface RegisterRequest { email: string; password: string }
export interface RegisterAnswer { ok: true; email: string }

/** POST auth/verify/ */
export interface VerifyRequest { email: string; code: string }
export interface VerifyAnswer { ok: true; token: string; email: string }

/** POST auth/login/ */
export interface LoginRequest { email: string; password: string }
export interface LoginAnswer { ok: true; token: string; email: string; expires_at: TimeText }

/** POST auth/password/reset/ — always answers ok for a valid e-mail (no account probing). */
export interface ResetRequest { email: string }
export type ResetAnswer = OkAnswer;

/** POST auth/password/set/ — completes a reset with the token from the e-mailed link. */
export interface SetPasswordRequest { token: string; password: string }
export type SetPasswordAnswer = OkAnswer;

/** POST auth/password/change/ (signed in). Other sign-ins of the account end. */
export interface ChangePasswordRequest { current: string; password: string }
export type ChangePasswordAnswer = OkAnswer;

/** POST auth/logout/ — no body; the token of the header is revoked. */
export type LogoutAnswer = OkAnswer;

/** GET auth/me/ */
export interface MeAnswer { email: string; created: TimeText }

// ---------------------------------------------------------------- workspaces

export interface WorkspaceEntry {
  /** The workspace's id. */
  code: string;
  name: string;
  /** The owner's e-mail. */
  manager_email: string;
  /** When the caller joined it (the owner: when it was made). */
  added: TimeText;
  personal: boolean;
}

/** GET workspaces/?by= */
export interface WorkspacesAnswer {
  workspaces: WorkspaceEntry[];
  /** Whether the service knows the account (always true for a valid token). */
  known: boolean;
}

/** POST workspaces/create/ */
export interface CreateWorkspaceRequest { name: string; by?: string }
export type CreateWorkspaceAnswer = WorkspaceEntry;

/** POST workspaces/delete/ */
export interface DeleteWorkspaceRequest { workspace: string; by?: string }
/** POST workspaces/rename/ */
export interface RenameWorkspaceRequest { workspace: string; name: string; by?: string }

// ---------------------------------------------------------------- members

export interface Member { email: string; role: Role; joined: TimeText }
export interface Invitation { email: string; role: AssignableRole; workspace: string; invited_at: TimeText }

/** GET members/?workspace= */
export interface MembersAnswer { members: Member[]; invitations: Invitation[] }

/** POST members/leave/ */
export interface LeaveRequest { workspace: string; by?: string }
/** POST members/role/ — role "owner" hands the workspace over (owner only). */
export interface RoleRequest { email: string; workspace: string; role: RoleLower; by?: string }
/** POST members/remove/ */
export interface RemoveMemberRequest { email: string; workspace: string; by?: string }
export interface RemoveMemberAnswer { ok: true; removed: boolean }

/** POST invite/ */
export interface InviteRequest { email: string; workspace: string; role: AssignableRole; by?: string }
/** The invitation link's last step: the answer is the workspace joined. */
export interface AcceptInviteRequest { workspace: string; by?: string }
export interface InviteAnswer {
  ok: true;
  /** The e-mail belongs to an account, which is a member from now on. */
  joined_now: boolean;
  emailed: boolean;
  email_error: string | null;
}

/** POST invite/revoke/ */
export interface RevokeRequest { email: string; workspace: string; by?: string }
export interface RevokeAnswer { ok: true; revoked: boolean }

// ---------------------------------------------------------------- policy

/** GET policy/?workspace=&by= */
export interface PolicyAnswer {
  workspace: string;
  overrides: Overrides;
  my_role: Role;
  /** The owner's e-mail. */
  owner: string;
}

/** POST policy/save/ — replaces every override of the workspace. */
export interface SavePolicyRequest { workspace: string; overrides: Overrides; by?: string }

// ---------------------------------------------------------------- notifications

export interface Notification {
  id: string;
  title: string;
  body: string;
  at: TimeText;
  read: boolean;
  /** "invitation", "member", … */
  kind: string;
  /** Code of the workspace it is about, or null. */
  workspace: string | null;
}

/** GET notifications/?email= */
export interface NotificationsAnswer { notifications: Notification[]; unread: number }

/** POST notifications/read/ — without ids every notification is marked. */
export interface MarkReadRequest { email?: string; ids?: string[] }
export interface MarkReadAnswer { ok: true; marked: number }

// ---------------------------------------------------------------- activity and events

export type ActivityLevel = "ok" | "info" | "warn" | "crit";

/** POST activity/record/ */
export interface RecordActivityRequest {
  kind: string;
  level: string;
  title: string;
  detail?: string;
  tags?: string[];
  workspace: string;
  by?: string;
}

export interface ActivityEntry {
  id: string;
  kind: string;
  level: string;
  title: string;
  detail: string;
  tags: string[];
  /** E-mail of the account that recorded it, or "" for the service's own records. */
  by: string;
  at: TimeText;
}

/** GET activity/?workspace=&limit=&by= — newest first. */
export interface ActivityAnswer { activity: ActivityEntry[] }

/** One build download by a drone. */
export interface DownloadEvent {
  id: string;
  build: string | null;
  hkey: string | null;
  ip: string | null;
  city: string | null;
  country: string | null;
  workspace: string;
  at: TimeText;
}

/** GET events/?workspace=&limit= — newest first. */
export interface EventsAnswer { events: DownloadEvent[] }

// ---------------------------------------------------------------- builds

export interface Build {
  /** The build's raw name. */
  name: string;
  /** "corvel" or "wendra". */
  module: string;
  released: TimeText | null;
  updated: TimeText | null;
  notes: string;
}

/** GET builds/ — newest release first per module, so the first of each module is its latest. */
export interface BuildsAnswer { builds: Build[] }

/** GET builds/installed/?workspace=&hkeys= */
export interface InstalledAnswer { installed: Record<string, { build: string; at: TimeText }> }

/**
 * POST builds/installed/ — a member reports that a drone fetched a build to
 * install it: the drone's installed build becomes it and a download event
 * is recorded with the reporter's address.
 */
export interface ReportInstalledRequest { workspace: string; hkey: string; build: string; by?: string }

/**
 * POST builds/assign/ — the build a drone installs the next time an install is
 * started on it (the drone's install request names no build: the drone asks
 * the service, see DroneAssignmentAnswer). `build` is a name of the build list
 * (unknown: notFound); null withdraws the assignment. Only the workspace that
 * claimed the drone assigns to it: droneNotClaimed when nobody has,
 * droneInAnotherWorkspace when another workspace holds it.
 */
export interface AssignBuildRequest { workspace: string; hkey: string; build: string | null; by?: string }

export interface BuildAssignment {
  build: string;
  /** E-mail of the member who assigned it. */
  by: string;
  at: TimeText;
}

/** GET builds/assigned/?workspace=&hkeys= — the workspace's assignments not yet installed. */
export interface AssignedAnswer { assigned: Record<string, BuildAssignment> }

/**
 * Headers of every request a drone makes. The signature is the lower-case hex
 * HMAC-SHA256, keyed by the SHA-256 of the drone's credential text, of the
 * lines (joined by "\n"): "VUZI-DRONE-1", the method, the path with its query
 * exactly as sent, the hardware key, the time, the nonce, and the lower-case hex
 * SHA-256 of the body (of the empty text without one).
 */
export interface DroneAuthHeaders {
  "X-Vuzi-Drone": string;
  /** Whole seconds since the epoch; refused when more than 300 s from the service's clock. */
  "X-Vuzi-Time": string;
  /** 16 to 64 characters of [A-Za-z0-9_-], new for every request. */
  "X-Vuzi-Nonce": string;
  "X-Vuzi-Signature": string;
}

/**
 * GET builds/assignment/?hkey= — asked by the drone itself, signed with its
 * credential (DroneAuthHeaders): its assigned build (null when none), the
 * build's release date and where the pack is downloaded from.
 */
export interface DroneAssignmentAnswer { hkey: string; build: string | null; released: TimeText | null; url: string | null }

/**
 * POST builds/assignment/installed/ — the drone reports, signed with its
 * credential, that it now runs its assigned build: the claiming workspace
 * records the build as installed and a download event; the assignment ends.
 * A build that is not the drone's assignment: notFound.
 */
export interface DroneInstalledRequest { hkey: string; build: string }

// ---------------------------------------------------------------- claiming drones

/**
 * POST drones/claim/ (`drones`) — starts claiming a drone for the workspace.
 * The answer's credential is handed to the drone by the desktop (provisioning
 * on the drone's core service) and is never shown; the claim takes effect
 * only with the drone's proofs (drones/claim/confirm/) before `expires_at`.
 */
export interface ClaimRequest { workspace: string; hkey: string; by?: string }
export interface ClaimAnswer {
  hkey: string;
  /** The drone's new credential: 32 random bytes, base64url. */
  credential: string;
  /** Names this claim; the drone signs it in its proofs. */
  nonce: string;
  expires_at: TimeText;
  /** Whether another workspace holds the drone now (the drone must then hand it over). */
  held_elsewhere: boolean;
}

/**
 * POST drones/claim/confirm/ (`drones`) — the drone's answer to provisioning,
 * relayed by the desktop. `proof` is the hex HMAC-SHA256, keyed by the SHA-256
 * of the new credential, of "VUZI-CLAIM-1\n" + hkey + "\n" + nonce. `handover`
 * is the same text signed with the credential the drone held before (null when
 * it held none); it is required whenever a workspace holds the drone.
 * Refused proofs: forbidden; an unknown or expired claim: notFound; a drone
 * held by another workspace without its handover: droneInAnotherWorkspace.
 */
export interface ClaimConfirmRequest { workspace: string; hkey: string; nonce: string; proof: string; handover: string | null; by?: string }

/** POST drones/release/ (`drones`) — the claiming workspace lets the drone go; its assignment ends. */
export interface ReleaseRequest { workspace: string; hkey: string; by?: string }

export interface DroneClaim {
  /** E-mail of the member who claimed it. */
  by: string;
  at: TimeText;
}

/** GET drones/claimed/?workspace=&hkeys= (`drones`) — the drones this workspace holds. */
export interface ClaimedAnswer { claimed: Record<string, DroneClaim> }

// ---------------------------------------------------------------- drones

export interface PublicDrone { address: string; key: string | null }

/** GET drones/public/?workspace=&by= */
export interface PublicDronesAnswer { drones: PublicDrone[] }

/** POST drones/public/ — a null (or absent) key keeps the key already registered. */
export interface AddPublicDroneRequest { workspace: string; address: string; key?: string | null; by?: string }
export type AddPublicDroneAnswer = PublicDrone;

/** POST drones/public/delete/ */
export interface DeletePublicDroneRequest { workspace: string; address: string; by?: string }

/** GET drones/names/?keys= — the caller's own names, hardware key → name. */
export interface DroneNamesAnswer { names: Record<string, string> }

/** POST drones/{hkey}/name/ — an empty name removes it. */
export interface SetDroneNameRequest { name: string }

// ---------------------------------------------------------------- configurations

export type SettingsValues = Record<string, string>;

export interface SavedConfig { id: string; name: string; settings: SettingsValues }

/** GET configs/?workspace= */
export interface ConfigsAnswer { configs: SavedConfig[] }

/** POST configs/save/ — id null (or absent) makes a new one. */
export interface SaveConfigRequest { workspace: string; id?: string | null; name: string; settings: SettingsValues; by?: string }
export interface SaveConfigAnswer { id: string; name: string }

/** POST configs/delete/ */
export interface DeleteConfigRequest { id: string; by?: string }

// ---------------------------------------------------------------- flight records

/** POST cloud/records-session/ */
export interface RecordsSessionRequest { key_id: string }
/** `url` only when the service has a records portal configured. */
export interface RecordsSessionAnswer { url?: string }

// ---------------------------------------------------------------- development outbox

/** GET /dev/outbox?email= (only with --dev-outbox) — not under /api/v1/. */
export interface OutboxMessage {
  to: string;
  subject: string;
  body: string;
  /** "verification", "reset", "invitation" */
  kind: string;
  /** The verification code, when the message carries one. */
  code?: string;
  /** The link, when the message carries one. */
  link?: string;
  at: TimeText;
}
export interface OutboxAnswer { messages: OutboxMessage[] }

// ---------------------------------------------------------------- the route map

/** Who may call a route: a signed-in account (its token), a drone (DroneAuthHeaders), or anyone. */
export type RouteAuth = "token" | "drone" | "none";

/** Queries of GET requests; on the wire every value is text. */
export interface ByQuery { by?: string }
export interface WorkspaceQuery { workspace: string; by?: string }
export interface LimitQuery { workspace: string; limit?: number; by?: string }
/** `hkeys`: hardware keys joined by ",", at most 1000; absent: all of them. */
export interface KeysQuery { workspace: string; hkeys?: string; by?: string }

/**
 * Every route under /api/v1/: "METHOD path" (":name" marks a path parameter)
 * to what it is called with and what it answers. The service registers each
 * route through a helper typed by this map and the page's client is typed by
 * it, so a route that changes on one side fails to compile on the other.
 */
export interface Routes {
  "POST auth/register/": { auth: "none"; body: RegisterRequest; answer: RegisterAnswer };
  "POST auth/verify/": { auth: "none"; body: VerifyRequest; answer: VerifyAnswer };
  "POST auth/login/": { auth: "none"; body: LoginRequest; answer: LoginAnswer };
  "POST auth/password/reset/": { auth: "none"; body: ResetRequest; answer: ResetAnswer };
  "POST auth/password/set/": { auth: "none"; body: SetPasswordRequest; answer: SetPasswordAnswer };
  "POST auth/password/change/": { auth: "token"; body: ChangePasswordRequest; answer: ChangePasswordAnswer };
  /** Revokes the token it carries, if any; answers ok either way. */
  "POST auth/logout/": { auth: "none"; answer: LogoutAnswer };
  "GET auth/me/": { auth: "token"; answer: MeAnswer };

  "GET workspaces/": { auth: "token"; query: ByQuery; answer: WorkspacesAnswer };
  "POST workspaces/create/": { auth: "token"; body: CreateWorkspaceRequest; answer: CreateWorkspaceAnswer };
  "POST workspaces/rename/": { auth: "token"; body: RenameWorkspaceRequest; answer: OkAnswer };
  "POST workspaces/delete/": { auth: "token"; body: DeleteWorkspaceRequest; answer: OkAnswer };
  "GET policy/": { auth: "token"; query: WorkspaceQuery; answer: PolicyAnswer };
  "POST policy/save/": { auth: "token"; body: SavePolicyRequest; answer: OkAnswer };

  "GET members/": { auth: "token"; query: WorkspaceQuery; answer: MembersAnswer };
  "POST members/leave/": { auth: "token"; body: LeaveRequest; answer: OkAnswer };
  "POST members/role/": { auth: "token"; body: RoleRequest; answer: OkAnswer };
  "POST members/remove/": { auth: "token"; body: RemoveMemberRequest; answer: RemoveMemberAnswer };
  "POST invite/": { auth: "token"; body: InviteRequest; answer: InviteAnswer };
  "POST invite/accept/": { auth: "token"; body: AcceptInviteRequest; answer: WorkspaceEntry };
  "POST invite/revoke/": { auth: "token"; body: RevokeRequest; answer: RevokeAnswer };
  "GET notifications/": { auth: "token"; query: { email?: string }; answer: NotificationsAnswer };
  "POST notifications/read/": { auth: "token"; body: MarkReadRequest; answer: MarkReadAnswer };

  "GET activity/": { auth: "token"; query: LimitQuery; answer: ActivityAnswer };
  "POST activity/record/": { auth: "token"; body: RecordActivityRequest; answer: OkAnswer };
  "GET events/": { auth: "token"; query: LimitQuery; answer: EventsAnswer };

  "GET builds/": { auth: "token"; answer: BuildsAnswer };
  "GET builds/installed/": { auth: "token"; query: KeysQuery; answer: InstalledAnswer };
  "POST builds/installed/": { auth: "token"; body: ReportInstalledRequest; answer: OkAnswer };
  "POST builds/assign/": { auth: "token"; body: AssignBuildRequest; answer: OkAnswer };
  "GET builds/assigned/": { auth: "token"; query: KeysQuery; answer: AssignedAnswer };
  "GET builds/assignment/": { auth: "drone"; query: { hkey?: string }; answer: DroneAssignmentAnswer };
  "POST builds/assignment/installed/": { auth: "drone"; body: DroneInstalledRequest; answer: OkAnswer };

  "POST drones/claim/": { auth: "token"; body: ClaimRequest; answer: ClaimAnswer };
  "POST drones/claim/confirm/": { auth: "token"; body: ClaimConfirmRequest; answer: OkAnswer };
  "POST drones/release/": { auth: "token"; body: ReleaseRequest; answer: OkAnswer };
  "GET drones/claimed/": { auth: "token"; query: KeysQuery; answer: ClaimedAnswer };

  "GET drones/public/": { auth: "token"; query: WorkspaceQuery; answer: PublicDronesAnswer };
  "POST drones/public/": { auth: "token"; body: AddPublicDroneRequest; answer: AddPublicDroneAnswer };
  "POST drones/public/delete/": { auth: "token"; body: DeletePublicDroneRequest; answer: OkAnswer };
  /** `keys`: hardware keys joined by ","; absent: all of the caller's names. */
  "GET drones/names/": { auth: "token"; query: { keys?: string }; answer: DroneNamesAnswer };
  "POST drones/:hkey/name/": { auth: "token"; params: { hkey: string }; body: SetDroneNameRequest; answer: OkAnswer };

  "GET configs/": { auth: "token"; query: WorkspaceQuery; answer: ConfigsAnswer };
  "POST configs/save/": { auth: "token"; body: SaveConfigRequest; answer: SaveConfigAnswer };
  "POST configs/delete/": { auth: "token"; body: DeleteConfigRequest; answer: OkAnswer };

  "POST cloud/records-session/": { auth: "token"; body: RecordsSessionRequest; answer: RecordsSessionAnswer };
}

export type RouteKey = keyof Routes;
export type RouteMethod = "GET" | "POST";
/** The paths of one method, e.g. PathOf<"GET"> holds "workspaces/". */
export type PathOf<M extends RouteMethod> = { [K in RouteKey]: K extends `${M} ${infer P}` ? P : never }[RouteKey];
export type AuthOf<K extends RouteKey> = Routes[K]["auth"];
/** What a part of the request holds; `undefined` when the route takes none. */
export type BodyOf<K extends RouteKey> = Routes[K] extends { body: infer B } ? B : undefined;
export type QueryOf<K extends RouteKey> = Routes[K] extends { query: infer Q } ? Q : undefined;
export type ParamsOf<K extends RouteKey> = Routes[K] extends { params: infer P } ? P : undefined;
export type AnswerOf<K extends RouteKey> = Routes[K]["answer"];
