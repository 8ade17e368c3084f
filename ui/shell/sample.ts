// Built-in sample data: what the page shows when it runs in a plain browser,
// without the desktop window or the headless bridge.

export type DroneStatus = "online" | "offline";
export type Level = "ok" | "info" | "warn" | "crit";

export interface SampleDrone {
  id: string; // record id
  hkey: string;
  shortId: string;
  generatedName: string;
  name: string | null; // the user-given name
  serial: string;
  group: string;
  sector: string;
  status: DroneStatus;
  battery: number | null;
  tempC: number | null;
  link: number | null; // link quality 0..100
  modules: string[];
  routes: { kind: "ethernet" | "wifi" | "public"; address: string; iface: string; reachable: boolean }[];
  position: { lat: number; lon: number; alt: number } | null;
  build: string;
  passwordSet: boolean;
  sdLocked: boolean;
  lastSeenMs: number; // how long ago
}

export interface ActivityRecord {
  id: string;
  kind: string;
  level: Level;
  title: string;
  detail: string;
  tags: string[];
  time: string; // "HH:MM" local
  date: string; // "Aug 13, 2026" local
  notice: boolean;
  read?: boolean;
  at: number; // ms since the epoch, for sorting
}

export interface Workspace {
  code: string;
  name: string;
  manager_email: string;
  added: string;
  personal: boolean;
}

export interface Member {
  email: string;
  role: string;
  joined: string;
}

export interface Build {
  name: string;
  module: "corvel" | "wendra";
  released: string | null;
  notes: string;
}

export interface SavedConfig {
  id: string;
  name: string;
  camera: string;
  values: number;
  savedFrom: string;
  saved: string;
}

const hex = (n: number) => (n * 2654435761 >>> 0).toString(16).padStart(8, "0");
const hkeyOf = (i: number) => (hex(i + 11) + hex(i + 23) + hex(i + 37) + hex(i + 51)).slice(0, 32);

type Row = [string, string | null, string, string, DroneStatus, number | null, number | null, number | null, string[], boolean, boolean];
// generated name, user name, group, sector, status, battery, temperature, link, modules, password, SD locked
const ROWS: Row[] = [
  ["Falcon 12", "Dnipro North", "Alpha", "Sector 3", "online", 86, 41, 92, ["corvel", "wendra"], true, true],
  ["Osprey 07", null, "Alpha", "Sector 3", "online", 64, 47, 78, ["corvel", "wendra", "ludrin"], true, true],
  ["Kestrel 21", "Ridge Scout", "Alpha", "Sector 5", "online", 19, 61, 55, ["corvel"], false, false],
  ["Harrier 03", null, "Bravo", "Sector 1", "online", 72, 38, 35, ["corvel", "hoxley"], true, true],
  ["Condor 15", "Long Reach", "Bravo", "Sector 1", "online", 93, 35, 88, ["corvel", "wendra"], true, false],
  ["Merlin 09", null, "Bravo", "Sector 2", "offline", null, null, null, ["corvel"], true, true],
  ["Talon 30", "River Watch", "Charlie", "Sector 7", "online", 51, 44, 67, ["corvel", "wendra", "hoxley", "ludrin"], true, true],
  ["Raven 18", null, "Charlie", "Sector 7", "offline", 12, null, null, ["corvel"], false, true],
  ["Shrike 04", null, "Charlie", "Sector 8", "online", 38, 52, 81, ["corvel", "ludrin"], true, true],
  ["Petrel 26", "Base Relay", "Depot", "Hangar", "online", 100, 33, 96, ["corvel"], true, true],
  ["Skua 11", null, "Depot", "Hangar", "offline", null, null, null, [], false, false],
  ["Kite 22", "Night Owl", "Alpha", "Sector 4", "online", 77, 58, 42, ["corvel", "wendra"], true, true],
];

export function sampleDrones(): SampleDrone[] {
  return ROWS.map(([gen, name, group, sector, status, battery, tempC, link, modules, pw, sd], i) => {
    const hkey = hkeyOf(i);
    const shortId = hkey.slice(0, 6).toUpperCase();
    const lan = `192.168.${i < 6 ? 10 : 20}.${21 + i}`;
    const routes: SampleDrone["routes"] = [
      { kind: i % 3 === 1 ? "wifi" : "ethernet", address: lan, iface: i % 3 === 1 ? "wlan0" : "eth0", reachable: status === "online" },
    ];
    if (i % 4 === 0) routes.push({ kind: "public", address: `d${shortId.toLowerCase()}.relay.norvale.example`, iface: "pub", reachable: status === "online" });
    return {
      id: String(i + 1),
      hkey,
      shortId,
      generatedName: gen,
      name,
      serial: `NV-${2400 + i * 7}-${shortId.slice(0, 4)}`,
      group,
      sector,
      status,
      battery,
      tempC,
      link,
      modules,
      routes,
      position: status === "online" ? { lat: 48.46 + i * 0.013, lon: 35.04 + ((i * 7) % 11) * 0.017, alt: 40 + i * 9 } : null,
      build: i % 5 === 2 ? "corvel-fc v4.7.9" : modules.includes("wendra") ? (i % 4 === 1 ? "wendra-nav v2.2.0" : "wendra-nav v2.3.1") : "corvel-fc v4.8.2",
      passwordSet: pw,
      sdLocked: sd,
      lastSeenMs: status === "online" ? 2_000 : (i + 1) * 17 * 60_000,
    };
  });
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
export function activityDate(d: Date): string {
  return `${MONTHS[d.getMonth()]} ${String(d.getDate()).padStart(2, "0")}, ${d.getFullYear()}`;
}
export function activityTime(d: Date): string {
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

type Ev = [number, string, Level, string, string, string[], boolean];
// minutes ago, kind, level, title, detail, tags, notice
const EVENTS: Ev[] = [
  [4, "battery", "crit", "Battery at 19% on Ridge Scout", "Land within 6 minutes", ["Alpha"], false],
  [11, "device", "warn", "Ridge Scout is running hot", "CPU at 61 °C", ["Alpha"], false],
  [26, "link", "warn", "Weak link to Harrier 03", "Link quality 35", ["Bravo"], false],
  [38, "build", "ok", "corvel-fc v4.8.2 installed on Falcon 12", "Installed in 3 min", ["corvel"], false],
  [52, "member", "info", "Taras Melnyk invited you to Kyiv Field Team", "Accept from the settings page", [], true],
  [75, "config", "info", "Night survey saved", "From Long Reach", ["corvel"], false],
  [96, "system", "info", "Workspace backup finished", "All configurations kept", [], true],
  [140, "link", "crit", "Raven 18 stopped answering", "Last seen on 192.168.20.28", ["Charlie"], false],
  [200, "flight", "ok", "River Watch landed", "Flight time 41 min", ["Charlie"], false],
  [60 * 26, "build", "info", "wendra-nav v2.3.1 released", "Better path hold in wind", ["wendra"], true],
  [60 * 50, "device", "warn", "SD card open on Skua 11", "Lock it before the next flight", ["Depot"], false],
];

export function sampleActivity(now = new Date()): ActivityRecord[] {
  return EVENTS.map(([mins, kind, level, title, detail, tags, notice], i) => {
    const d = new Date(now.getTime() - mins * 60_000);
    return {
      id: `sample-${i + 1}`,
      kind,
      level,
      title,
      detail,
      tags,
      time: activityTime(d),
      date: activityDate(d),
      notice,
      read: notice ? i > 6 : undefined,
      at: d.getTime(),
    };
  });
}

export const SAMPLE_WORKSPACES: Workspace[] = [
  { code: "kyiv-field-team-204511", name: "kyiv-field-team-204511", manager_email: "taras.melnyk@norvale.example", added: "2026-11-02T09:12:00Z", personal: false },
  { code: "personal-olena", name: "Personal Workspace", manager_email: "olena.kovalenko@norvale.example", added: "2026-06-14T08:00:00Z", personal: true },
];

export const SAMPLE_MEMBERS: Member[] = [
  { email: "olena.kovalenko@norvale.example", role: "Owner", joined: "2026-06-14" },
  { email: "taras.melnyk@norvale.example", role: "Admin", joined: "2026-07-02" },
  { email: "iryna_bondar@norvale.example", role: "Operator", joined: "2026-08-19" },
  { email: "max-hudson@norvale.example", role: "Viewer", joined: "2026-10-05" },
];

export const SAMPLE_BUILDS: Build[] = [
  { name: "corvel-fc v4.8.2", module: "corvel", released: "2026-12-01", notes: "Smoother altitude hold; camera restart on fault" },
  { name: "wendra-nav v2.3.1", module: "wendra", released: "2026-12-13", notes: "Better path hold in wind" },
  { name: "corvel-fc v4.7.9", module: "corvel", released: "2026-10-20", notes: "Thermal denoiser" },
  { name: "wendra-nav v2.2.0", module: "wendra", released: "2026-09-30", notes: "Offline map sets" },
];

export const SAMPLE_CONFIGS: SavedConfig[] = [
  { id: "cfg-1", name: "Night survey", camera: "IMX462-99-ZERO", values: 64, savedFrom: "Long Reach", saved: "2026-12-12" },
  { id: "cfg-2", name: "Thermal patrol", camera: "KURBAS640", values: 71, savedFrom: "River Watch", saved: "2026-12-03" },
  { id: "cfg-3", name: "Depot default", camera: "IMX219-77", values: 58, savedFrom: "Base Relay", saved: "2026-11-21" },
];
