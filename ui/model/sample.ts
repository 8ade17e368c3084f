// Built-in sample data: what the page shows when it runs in a plain browser,
// without the desktop window or the headless bridge.

import { defaultValues } from "./settings";
import { activityDate, activityTime } from "../lib/dates";
import type { Build, Invitation, Member, Notification, SavedConfig, WorkspaceEntry } from "./service";
import type { ActivityRecord, Connection, DroneRecord, DroneStatus, Level } from "./types";

/** What an operation reports in sample mode. */
export const SAMPLE_OPERATION_FAILURE = "no Dazo Voza";

const hex = (n: number) => ((n * 2654435761) >>> 0).toString(16).padStart(8, "0");
const hkeyOf = (i: number) => (hex(i + 11) + hex(i + 23) + hex(i + 37) + hex(i + 51)).slice(0, 32);

type Row = [string | null, DroneStatus, number | null, number | null, number, string[], boolean, boolean, number];
// user name, status, battery, temperature, lowest latency, modules, password, SD locked, altitude
const ROWS: Row[] = [
  ["Dnipro North", "online", 86, 41, 12, ["corvel", "wendra"], true, true, 120],
  [null, "online", 64, 47, 35, ["corvel", "wendra", "ludrin"], true, true, 84],
  ["Ridge Scout", "online", 19, 61, 140, ["corvel"], false, false, 62],
  [null, "online", 72, 38, 480, ["corvel", "hoxley"], true, true, 0],
  ["Long Reach", "online", 93, 35, 18, ["corvel", "wendra"], true, false, 210],
  [null, "offline", null, null, 0, ["corvel"], true, true, 0],
  ["River Watch", "online", 51, 44, 55, ["corvel", "wendra", "hoxley", "ludrin"], true, true, 95],
  [null, "offline", 12, null, 0, ["corvel"], false, true, 0],
  [null, "online", 38, 52, 25, ["corvel", "ludrin"], true, true, 48],
  ["Base Relay", "online", 100, 33, 8, ["corvel"], true, true, 3],
  [null, "offline", null, null, 0, [], false, false, 0],
  ["Night Owl", "online", 77, 58, 160, ["corvel", "wendra"], true, true, 140],
];

/** The sample fleet as drone records, and the names its operators gave some of them. */
export function sampleFleet(): { drones: DroneRecord[]; names: Record<string, string> } {
  const names: Record<string, string> = {};
  const drones = ROWS.map(([userName, status, battery, tempC, latency, modules, password, sdLocked, alt], i): DroneRecord => {
    const hkey = hkeyOf(i);
    if (userName) names[hkey] = userName;
    const online = status === "online";
    const connections: Connection[] = [
      i % 3 === 1
        ? { kind: "wifi", address: `192.168.20.${21 + i}`, latencyMs: latency, reachable: online, iface: "wlan0" }
        : { kind: "ethernet", address: `192.168.10.${21 + i}`, latencyMs: latency, reachable: online, iface: "eth0" },
    ];
    if (i % 4 === 0) connections.push({ kind: "public", address: `d${hkey.slice(0, 6)}.relay.norvale.example`, latencyMs: 0, reachable: online });
    const quality = !online ? 0 : latency <= 20 ? 97 : latency <= 60 ? 88 : latency <= 150 ? 72 : latency <= 400 ? 55 : 30;
    return {
      uuid: hkey,
      id: hkey.slice(0, 8).toUpperCase(),
      name: SAMPLE_GENERATED[i],
      group: "Discovered",
      board: online ? (modules.includes("wendra") ? "CORVEL-X6" : "CORVEL-X4") : "",
      status,
      connections,
      access: "auto",
      lastSeenMin: online ? 0 : (i + 1) * 17,
      linkQuality: quality,
      battery,
      packAttached: battery !== null,
      tempC,
      cpuPct: online ? 20 + ((i * 13) % 50) : null,
      altitudeM: online ? alt : null,
      vspeedMs: online ? [1.2, -0.4, 0, 0.6][i % 4] : null,
      rollDeg: online ? [2.1, -3.4, 0.5, -1.2][i % 4] : null,
      pitchDeg: online ? [-1.5, 0.8, 2.2, 0][i % 4] : null,
      headingDeg: online ? (i * 47) % 360 : null,
      speedMs: online ? 4 + (i % 5) * 2.5 : null,
      voltageV: online ? 22.2 + (i % 3) * 0.4 : null,
      currentA: online ? 8 + (i % 4) * 3 : null,
      throttlePct: online ? 35 + (i % 5) * 8 : null,
      flightMin: online ? 5 + i * 3 : null,
      mavlink: online && i !== 3,
      camera: i % 5 !== 4,
      cameraLive: online && i % 5 !== 4,
      password,
      uiUnlocked: online,
      sdLocked,
      buildDate: online ? (i % 5 === 2 ? "2026-10-20" : "2026-12-01") : undefined,
      lat: online ? 50.4501 + ((i % 4) - 1.5) * 0.021 : 0,
      lng: online ? 30.5234 + ((i % 5) - 2) * 0.034 : 0,
      pubAddr: i === 4 ? `d${hkey.slice(0, 6)}.relay.norvale.example` : null,
      pubExpiresMin: i === 4 ? 142 : null,
      modules,
      builds: {},
      ...sampleSettings(i, hkey, online && modules.includes("corvel")),
      unpolled: false,
    };
  });
  return { drones, names };
}

const SAMPLE_CAMERAS = ["IMX219-77", "KURBAS640-DIFF", "IMX477-BIG", "OV5647-160", "IMX462-99-ZERO"];

/** Settings as the sample drones report them: two on the build's defaults, the others a little apart. */
function sampleSettings(i: number, hkey: string, read: boolean): Pick<DroneRecord, "config" | "configRead" | "configValues"> {
  if (!read) return {};
  if (i === 8) return { configRead: "unavailable" };
  const own = { "manage.serial": `SN-${hkey.slice(0, 6).toUpperCase()}`, "manage.uuid": hkey, "vision_gps.start_latitude": "50.4501", "vision_gps.start_longitude": "30.5234" };
  const apart: Record<string, string> = i === 1 || i === 6 ? {} : { "camera.profile": SAMPLE_CAMERAS[i % SAMPLE_CAMERAS.length], "zoom.middle": String(1.5 + (i % 3) * 0.25), "recorder.required_free_gb": String(4 + i) };
  return { configRead: "ok", config: hkey.slice(8, 24), configValues: { ...defaultValues(), ...apart, ...own } };
}

const SAMPLE_GENERATED = [
  "Falcon-112", "Osprey-407", "Kestrel-921", "Harrier-303", "Condor-815", "Merlin-609",
  "Talon-230", "Raven-718", "Shrike-044", "Petrel-526", "Skua-311", "Kite-822",
];

type Ev = [number, string, Level, string, string, string[]];
// minutes ago, kind, level, title, detail, tags
const EVENTS: Ev[] = [
  [4, "battery", "crit", "Battery at 19% on Ridge Scout", "Land within 6 minutes", ["Alpha"]],
  [11, "device", "warn", "Ridge Scout is running hot", "CPU at 61 °C", ["Alpha"]],
  [26, "link", "warn", "Weak link to Harrier-303", "Link quality 35", ["Bravo"]],
  [38, "build", "ok", "Corvel 4.8.2 installed on Dnipro North", "Installed in 3 min", ["corvel"]],
  [75, "config", "info", "Night survey saved", "From Long Reach", ["corvel"]],
  [140, "link", "crit", "Raven-718 stopped answering", "Last seen on 192.168.20.28", ["Charlie"]],
  [200, "system", "ok", "River Watch added to the workspace", "Discovering modules", ["Charlie"]],
  [60 * 50, "device", "warn", "SD card open on Skua-311", "Lock it before the next flight", ["Depot"]],
];

export function sampleActivity(now = new Date()): ActivityRecord[] {
  return EVENTS.map(([mins, kind, level, title, detail, tags], i) => {
    const d = new Date(now.getTime() - mins * 60_000);
    return { id: `sample-${i + 1}`, kind, level, title, detail, tags, time: activityTime(d), date: activityDate(d), at: d.getTime() };
  });
}

export function sampleNotifications(now = new Date()): Notification[] {
  const at = (mins: number) => new Date(now.getTime() - mins * 60_000).toISOString();
  return [
    { id: "n1", title: "Taras Melnyk invited you to Kyiv Field Team", body: "Accept from the settings page", at: at(52), read: false, kind: "invitation", workspace: "kyiv-field-team-204511" },
    { id: "n2", title: "Workspace backup finished", body: "All configurations kept", at: at(96), read: true, kind: "system", workspace: null },
  ];
}

export const SAMPLE_WORKSPACES: WorkspaceEntry[] = [
  { code: "kyiv-field-team-204511", name: "kyiv-field-team-204511", manager_email: "olena.kovalenko@norvale.example", added: "2026-11-02T09:12:00.000Z", personal: false },
  { code: "personal-olena", name: "Personal Workspace", manager_email: "olena.kovalenko@norvale.example", added: "2026-06-14T08:00:00.000Z", personal: true },
];

export const SAMPLE_MEMBERS: Member[] = [
  { email: "olena.kovalenko@norvale.example", role: "Owner", joined: "2026-06-14T08:00:00.000Z" },
  { email: "taras.melnyk@norvale.example", role: "Admin", joined: "2026-07-02T10:30:00.000Z" },
  { email: "iryna_bondar@norvale.example", role: "Operator", joined: "2026-08-19T07:45:00.000Z" },
  { email: "max-hudson@norvale.example", role: "Viewer", joined: "2026-10-05T12:00:00.000Z" },
];

export const SAMPLE_INVITATIONS: Invitation[] = [
  { email: "pilot.two@norvale.example", role: "operator", workspace: "kyiv-field-team-204511", invited_at: "2026-12-10T09:00:00.000Z" },
];

export const SAMPLE_BUILDS: Build[] = [
  { name: "Dec 01 2026 10:12:44 corvel-fc 4.8.2", module: "corvel", released: "2026-12-01T10:12:44.000Z", updated: null, notes: "Smoother altitude hold; camera restart on fault" },
  { name: "2026-12-13 wendra-nav v2.3.1", module: "wendra", released: "2026-12-13T08:00:00.000Z", updated: null, notes: "Better path hold in wind" },
  { name: "corvel-fc 4.7.9 [Thermal denoiser]", module: "corvel", released: "2026-10-20T09:00:00.000Z", updated: "2026-10-22T09:00:00.000Z", notes: "Thermal denoiser" },
  { name: "wendra-nav v2.2.0", module: "wendra", released: "2026-09-30T09:00:00.000Z", updated: null, notes: "Offline map sets" },
];

export const SAMPLE_CONFIGS: SavedConfig[] = [
  {
    id: "cfg-1",
    name: "Night survey",
    settings: {
      "camera.profile": "IMX462-99-ZERO",
      "camera.framerate": "25",
      "camera.thermal_denoiser": "0",
      "flight.altitude_cap": "400",
      "flight.fly_up_speed_profile": "0:1.0, 3:1.5, 5:2.0, 10:2.5",
      "failsafe.voltage_to_start_landing": "19.5",
      "recorder.record_disarmed": "1",
    },
  },
  {
    id: "cfg-2",
    name: "Thermal patrol",
    settings: {
      "camera.profile": "KURBAS640-DIFF",
      "camera.secondary_camera": "IMX219-120",
      "camera.thermal_denoiser": "1",
      "zoom.maximal": "4.0",
      "zoom.zoom_stick": "CH09",
      "recorder.recording_start_stick": "CH07",
    },
  },
  { id: "cfg-3", name: "Depot default", settings: {} },
];
