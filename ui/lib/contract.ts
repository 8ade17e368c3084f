// The backend's commands as the page calls them: one entry per command with its
// arguments and its result. `invoke` (lib/bridge.ts) is typed from this table, and
// the contract test compares COMMAND_ARGS and COMMAND_RESULTS with the backend's own
// command list.
import * as s from "./shape";
import type { ShapeType } from "./shape";

/** One way to reach a drone. */
export interface RouteRecord {
  address: string;
  latency_ms: number;
  reachable: boolean;
  iface: string;
  medium: "ethernet" | "wifi" | "public" | "unknown";
}

/** One drone as discovery reports it. */
export interface DroneSummary {
  hkey: string;
  routes: RouteRecord[];
  online: boolean;
  last_seen_s: number;
}

export interface ListDronesAnswer {
  subnets: string[];
  drones: DroneSummary[];
}

/** The drone's status as one poll read it. */
export interface DroneStatusRecord {
  reporting: boolean;
  build: string | null;
  build_tag: string | null;
  pack_attached: boolean | null;
  battery_pct: number | null;
  battery_v: number | null;
  current_a: number | null;
  cpu_pct: number | null;
  temp_c: number | null;
  free_gb: number | null;
  altitude_m: number | null;
  climb_ms: number | null;
  roll_deg: number | null;
  pitch_deg: number | null;
  heading_deg: number | null;
  flight_mode: string | null;
  build_date: string | null;
  mavlink: boolean;
  sd_locked: boolean | null;
  password_set: boolean | null;
  camera: boolean;
  camera_streaming: boolean;
  lat: number | null;
  lng: number | null;
  predicted: boolean;
  errors: string[];
  warnings: string[];
  notes: string[];
}

export type PollOutcome = ({ kind: "ok" } & DroneStatusRecord) | { kind: "needs_password" } | { kind: "unreachable" };

export const OPERATION_NAMES = [
  "passwordUnlock",
  "passwordSet",
  "passwordClear",
  "pubOpen",
  "pubClose",
  "sdLock",
  "sdUnlock",
  "reboot",
  "shutdown",
] as const;
export type OperationName = (typeof OPERATION_NAMES)[number];

export type OperationOutcome = { kind: "done" } | { kind: "needs_password" } | { kind: "failed"; detail: string };

/** The drone's answer to provisioning: its proofs for the workspace service, or why not. */
export type ProvisionOutcome =
  | { kind: "done"; proof: string; handover: string | null }
  | { kind: "needs_password" }
  | { kind: "failed"; detail: string };

export interface PublicAccessRecord {
  active: boolean;
  host: string;
  expires_in_s: number | null;
  ssh_port: number | null;
}

export interface ModuleProbe {
  ids: string[];
  probed: boolean;
}

/** A setting's description in the drone's schema; every member is null when absent. */
export interface SettingField {
  label: string | null;
  description: string | null;
  value_type: string | null;
  reference: string | null;
  variants: Record<string, string> | null;
  value: unknown;
}

export type SettingsMap = Record<string, string>;

export interface SettingsRead {
  values: SettingsMap;
  schema: Record<string, SettingField>;
  fingerprint: string;
}

export interface SettingValues {
  fingerprint: string;
  values: SettingsMap;
}

export interface CopyOutcome {
  address: string;
  ok: boolean;
  error: string;
}

export interface CopyResult {
  results: CopyOutcome[];
  copied: number;
  held: string[];
}

export type InstallProgress =
  | { stage: "idle" | "installing" | "restarting" | "done" | "unreachable" }
  | { stage: "downloading"; pct: number | null }
  | { stage: "failed"; message: string }
  | { stage: "other"; line: string };

export interface AppInfo {
  name: string;
  version: string;
  platform: string;
}

export interface UpdateInfo {
  version: string;
  /** Empty when the release has none. */
  notes: string;
  date: string | null;
}

/** A map area saved for use without the tile services, as the backend lists it. */
export interface SavedArea {
  id: string;
  name: string;
  /** West, south, east, north in degrees; east may pass 180 for an area across the antimeridian. */
  bounds: [number, number, number, number];
  min_zoom: number;
  /** Deepest zoom of the street map's tiles. */
  max_zoom: number;
  /** Deepest zoom of the satellite imagery. */
  imagery_max_zoom: number;
  /** ISO 8601 time the save began. */
  created: string;
  bytes: number;
  /** Files stored (tiles, style files). */
  stored: number;
  /** Files the save planned. */
  planned: number;
}

export interface SavedAreaList {
  areas: SavedArea[];
  /** Saves that did not finish: never shown on the map, resumable. */
  unfinished: SavedArea[];
}

type None = Record<never, never>;
type Address = { address: string };
type Addresses = { addresses: string[] };

/** Every command: its arguments and what it resolves with. */
export interface Commands {
  discover_drone: { args: Address; result: DroneSummary };
  list_drones: { args: { extraCidrs: string[] }; result: ListDronesAnswer };
  poll_drone: { args: Addresses; result: PollOutcome };
  sd_locked: { args: Address; result: boolean | null };
  wait_sd_locked: { args: Address & { expected: boolean }; result: null };
  run_op: { args: Address & { op: OperationName; arg?: string | null; ttlMin?: number | null }; result: OperationOutcome };
  pub_status: { args: Address; result: PublicAccessRecord };
  probe_modules: { args: Addresses; result: ModuleProbe };
  open_module: { args: Address & { port: number }; result: string };
  read_settings: { args: Address; result: SettingsRead };
  read_setting_values: { args: Address; result: SettingValues };
  write_settings: { args: Address & { values: SettingsMap }; result: null };
  copy_settings: { args: { from: string; to: string[] }; result: CopyResult };
  install_devices: { args: Address; result: string[] };
  install_default_device: { args: Address; result: string | null };
  install_start: { args: Address & { device: string }; result: null };
  install_progress: { args: Address; result: InstallProgress };
  provision_drone: { args: Address & { credential: string; nonce: string; password?: string | null }; result: ProvisionOutcome };
  open_flight_records: { args: { clientId: string }; result: string };
  open_portal_link: { args: { url: string }; result: string };
  app_info: { args: None; result: AppInfo };
  restart_app: { args: None; result: null };
  offline_areas: { args: None; result: SavedAreaList };
  offline_begin: {
    args: { name: string; bounds: string[]; minZoom: number; maxZoom: number; imageryMaxZoom: number; planned: number };
    result: string;
  };
  offline_put: { args: { id: string; items: Record<string, string> }; result: null };
  offline_missing: { args: { id: string; keys: string[] }; result: string[] };
  offline_finish: { args: { id: string }; result: SavedArea };
  offline_cancel: { args: { id: string }; result: null };
  offline_rename: { args: { id: string; name: string }; result: null };
  offline_delete: { args: { id: string }; result: null };
  // The desktop window's own commands.
  window_minimize: { args: None; result: null };
  window_toggle_maximize: { args: None; result: null };
  window_close: { args: None; result: null };
  window_start_drag: { args: None; result: null };
  updater_check: { args: None; result: UpdateInfo | null };
  updater_download: { args: None; result: null };
  updater_install: { args: None; result: null };
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type ResultOf<C extends CommandName> = Commands[C]["result"];

/** How each argument is checked by the backend. */
export type ArgType = "text" | "text_list" | "boolean" | "text_object" | "port" | "op_name" | "u32";
export interface ArgSpec {
  key: string;
  type: ArgType;
  optional: boolean;
}

const a = <K extends string>(key: K, type: ArgType, optional = false) => ({ key, type, optional });
const address = a("address", "text");
const addresses = a("addresses", "text_list");

/** The argument list of every command, as the backend checks it. */
export const COMMAND_ARGS = {
  discover_drone: { windowOnly: false, args: [address] },
  list_drones: { windowOnly: false, args: [a("extraCidrs", "text_list")] },
  poll_drone: { windowOnly: false, args: [addresses] },
  sd_locked: { windowOnly: false, args: [address] },
  wait_sd_locked: { windowOnly: false, args: [address, a("expected", "boolean")] },
  run_op: { windowOnly: false, args: [address, a("op", "op_name"), a("arg", "text", true), a("ttlMin", "u32", true)] },
  pub_status: { windowOnly: false, args: [address] },
  probe_modules: { windowOnly: false, args: [addresses] },
  open_module: { windowOnly: false, args: [address, a("port", "port")] },
  read_settings: { windowOnly: false, args: [address] },
  read_setting_values: { windowOnly: false, args: [address] },
  write_settings: { windowOnly: false, args: [address, a("values", "text_object")] },
  copy_settings: { windowOnly: false, args: [a("from", "text"), a("to", "text_list")] },
  install_devices: { windowOnly: false, args: [address] },
  install_default_device: { windowOnly: false, args: [address] },
  install_start: { windowOnly: false, args: [address, a("device", "text")] },
  install_progress: { windowOnly: false, args: [address] },
  provision_drone: { windowOnly: false, args: [address, a("credential", "text"), a("nonce", "text"), a("password", "text", true)] },
  open_flight_records: { windowOnly: false, args: [a("clientId", "text")] },
  open_portal_link: { windowOnly: false, args: [a("url", "text")] },
  app_info: { windowOnly: false, args: [] },
  restart_app: { windowOnly: true, args: [] },
  offline_areas: { windowOnly: false, args: [] },
  offline_begin: {
    windowOnly: false,
    args: [a("name", "text"), a("bounds", "text_list"), a("minZoom", "u32"), a("maxZoom", "u32"), a("imageryMaxZoom", "u32"), a("planned", "u32")],
  },
  offline_put: { windowOnly: false, args: [a("id", "text"), a("items", "text_object")] },
  offline_missing: { windowOnly: false, args: [a("id", "text"), a("keys", "text_list")] },
  offline_finish: { windowOnly: false, args: [a("id", "text")] },
  offline_cancel: { windowOnly: false, args: [a("id", "text")] },
  offline_rename: { windowOnly: false, args: [a("id", "text"), a("name", "text")] },
  offline_delete: { windowOnly: false, args: [a("id", "text")] },
  window_minimize: { windowOnly: true, args: [] },
  window_toggle_maximize: { windowOnly: true, args: [] },
  window_close: { windowOnly: true, args: [] },
  window_start_drag: { windowOnly: true, args: [] },
  updater_check: { windowOnly: true, args: [] },
  updater_download: { windowOnly: true, args: [] },
  updater_install: { windowOnly: true, args: [] },
} satisfies { [C in CommandName]: { windowOnly: boolean; args: ArgSpec[] } };

const route = s.object(
  s.member("address", s.text),
  s.member("latency_ms", s.number),
  s.member("reachable", s.boolean),
  s.member("iface", s.text),
  s.member("medium", s.oneOfTexts("ethernet", "wifi", "public", "unknown")),
);
const droneSummary = s.object(s.member("hkey", s.text), s.member("routes", s.list(route)), s.member("online", s.boolean), s.member("last_seen_s", s.number));
const maybeText = s.nullable(s.text);
const maybeNumber = s.nullable(s.number);
const maybeFlag = s.nullable(s.boolean);
const droneStatus = s.tagged(
  "kind",
  "ok",
  s.member("reporting", s.boolean),
  s.member("build", maybeText),
  s.member("build_tag", maybeText),
  s.member("pack_attached", maybeFlag),
  s.member("battery_pct", maybeNumber),
  s.member("battery_v", maybeNumber),
  s.member("current_a", maybeNumber),
  s.member("cpu_pct", maybeNumber),
  s.member("temp_c", maybeNumber),
  s.member("free_gb", maybeNumber),
  s.member("altitude_m", maybeNumber),
  s.member("climb_ms", maybeNumber),
  s.member("roll_deg", maybeNumber),
  s.member("pitch_deg", maybeNumber),
  s.member("heading_deg", maybeNumber),
  s.member("flight_mode", maybeText),
  s.member("build_date", maybeText),
  s.member("mavlink", s.boolean),
  s.member("sd_locked", maybeFlag),
  s.member("password_set", maybeFlag),
  s.member("camera", s.boolean),
  s.member("camera_streaming", s.boolean),
  s.member("lat", maybeNumber),
  s.member("lng", maybeNumber),
  s.member("predicted", s.boolean),
  s.member("errors", s.list(s.text)),
  s.member("warnings", s.list(s.text)),
  s.member("notes", s.list(s.text)),
);
const settingField = s.object(
  s.member("label", maybeText),
  s.member("description", maybeText),
  s.member("value_type", maybeText),
  s.member("reference", maybeText),
  s.member("variants", s.nullable(s.map(s.text))),
  s.member("value", s.any),
);
const savedArea = s.object(
  s.member("id", s.text),
  s.member("name", s.text),
  s.member("bounds", s.tuple(s.number, s.number, s.number, s.number)),
  s.member("min_zoom", s.number),
  s.member("max_zoom", s.number),
  s.member("imagery_max_zoom", s.number),
  s.member("created", s.text),
  s.member("bytes", s.number),
  s.member("stored", s.number),
  s.member("planned", s.number),
);

/** The shape of every command's answer, as the backend declares it. */
export const COMMAND_RESULTS = {
  discover_drone: droneSummary,
  list_drones: s.object(s.member("subnets", s.list(s.text)), s.member("drones", s.list(droneSummary))),
  poll_drone: s.oneOf(droneStatus, s.tagged("kind", "needs_password"), s.tagged("kind", "unreachable")),
  sd_locked: maybeFlag,
  wait_sd_locked: s.nul,
  run_op: s.oneOf(s.tagged("kind", "done"), s.tagged("kind", "needs_password"), s.tagged("kind", "failed", s.member("detail", s.text))),
  pub_status: s.object(s.member("active", s.boolean), s.member("host", s.text), s.member("expires_in_s", maybeNumber), s.member("ssh_port", maybeNumber)),
  probe_modules: s.object(s.member("ids", s.list(s.text)), s.member("probed", s.boolean)),
  open_module: s.text,
  read_settings: s.object(s.member("values", s.map(s.text)), s.member("schema", s.map(settingField)), s.member("fingerprint", s.text)),
  read_setting_values: s.object(s.member("fingerprint", s.text), s.member("values", s.map(s.text))),
  write_settings: s.nul,
  copy_settings: s.object(
    s.member("results", s.list(s.object(s.member("address", s.text), s.member("ok", s.boolean), s.member("error", s.text)))),
    s.member("copied", s.number),
    s.member("held", s.list(s.text)),
  ),
  install_devices: s.list(s.text),
  install_default_device: maybeText,
  install_start: s.nul,
  install_progress: s.oneOf(
    s.object(s.member("stage", s.oneOfTexts("idle", "installing", "restarting", "done", "unreachable"))),
    s.tagged("stage", "downloading", s.member("pct", maybeNumber)),
    s.tagged("stage", "failed", s.member("message", s.text)),
    s.tagged("stage", "other", s.member("line", s.text)),
  ),
  provision_drone: s.oneOf(
    s.tagged("kind", "done", s.member("proof", s.text), s.member("handover", maybeText)),
    s.tagged("kind", "needs_password"),
    s.tagged("kind", "failed", s.member("detail", s.text)),
  ),
  open_flight_records: s.text,
  open_portal_link: s.text,
  app_info: s.object(s.member("name", s.text), s.member("version", s.text), s.member("platform", s.text)),
  restart_app: s.nul,
  offline_areas: s.object(s.member("areas", s.list(savedArea)), s.member("unfinished", s.list(savedArea))),
  offline_begin: s.text,
  offline_put: s.nul,
  offline_missing: s.list(s.text),
  offline_finish: savedArea,
  offline_cancel: s.nul,
  offline_rename: s.nul,
  offline_delete: s.nul,
  window_minimize: s.nul,
  window_toggle_maximize: s.nul,
  window_close: s.nul,
  window_start_drag: s.nul,
  updater_check: s.nullable(s.object(s.member("version", s.text), s.member("notes", s.text), s.member("date", maybeText))),
  updater_download: s.nul,
  updater_install: s.nul,
} satisfies { [C in CommandName]: s.Shape };

// The argument keys listed above are exactly the keys of each command's argument type.
type KeysOf<L> = L extends readonly (infer E)[] ? (E extends { key: infer K } ? K : never) : never;
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type ListedKeysMatch = { [C in CommandName]: Same<KeysOf<(typeof COMMAND_ARGS)[C]["args"]>, keyof ArgsOf<C>> };
const keysMatch: { [C in CommandName]: true } = {} as ListedKeysMatch;
void keysMatch;
// Each command's result type is exactly the type of its shape: a member, a choice or a
// null added or left out on either side fails to compile.
type ResultsMatch = { [C in CommandName]: Same<ShapeType<(typeof COMMAND_RESULTS)[C]>, ResultOf<C>> };
const resultsMatch: { [C in CommandName]: true } = {} as ResultsMatch;
void resultsMatch;
