// The settings the configuration editor shows: 34 `corvel` settings in eight groups, each with
// its control, its default and its unit. A drone may hold more settings than these; they ride
// along in a configuration untouched.

import type { TextKey } from "../i18n";

export type GroupId = "camera" | "basic" | "flight" | "failsafe" | "zoom" | "recording" | "network" | "navigation";

/** The groups in the order the editor shows them. */
export const GROUPS: readonly { id: GroupId; label: TextKey }[] = [
  { id: "camera", label: "cfgGroupCamera" },
  { id: "basic", label: "cfgGroupBasic" },
  { id: "flight", label: "cfgGroupFlight" },
  { id: "failsafe", label: "cfgGroupFailsafe" },
  { id: "zoom", label: "cfgGroupZoom" },
  { id: "recording", label: "cfgGroupRecording" },
  { id: "network", label: "cfgGroupNetwork" },
  { id: "navigation", label: "cfgGroupNavigation" },
];

/** One choice of a select: the value written to the drone, and how it reads. */
export interface Choice {
  value: string;
  /** A text key, when the choice reads differently from its value. */
  label?: TextKey;
}

export type Control =
  | { type: "number"; unit?: TextKey }
  | { type: "text" }
  | { type: "onoff" }
  | { type: "select"; choices: readonly Choice[] }
  | { type: "table"; columns: readonly [TextKey, TextKey] };

export interface EditorField {
  key: string;
  group: GroupId;
  label: TextKey;
  control: Control;
  default: string;
}

export const CAMERA_PROFILES: readonly string[] = [
  "IMX219-77", "IMX219-120", "IMX219-160", "IMX290-83", "IMX462-99-ZERO", "IMX477-BIG", "IMX708-B0310",
  "OV5647-72-ZERO", "OV5647-120-ZERO", "OV5647-160", "OV5647-160-FISH", "OV5647-130-FISH",
  "CADDX_256CA-65", "CADDX_256CA-84", "CADDXFPV_INFRA", "KURBAS256", "KURBAS640", "KURBAS640-DIFF",
  "DW2-THERMAL256-DIFF", "USB-CADDX256CA-FLAT-DIFF", "USB-CADDX640-FISH-DIFF", "USB-SEEKUAV256-4MM-DIFF",
  "USB-SEEKUAV256-9MM-DIFF", "USB-SEEKUAV640-9MM-DIFF", "VIDEO0-FLAT-65", "VIDEO0-FISH-85",
];

export const NO_SECONDARY_CAMERA = "No secondary camera";
export const NO_STICK = "No stick";

const plain = (values: readonly string[]): Choice[] => values.map((value) => ({ value }));
const cameras = plain(CAMERA_PROFILES);
const sticks: Choice[] = [
  { value: NO_STICK, label: "cfgNoStick" },
  ...plain(Array.from({ length: 18 }, (_, i) => "CH" + String(i + 1).padStart(2, "0"))),
];

const num = (unit?: TextKey): Control => (unit ? { type: "number", unit } : { type: "number" });
const onoff: Control = { type: "onoff" };
const speedTable: Control = { type: "table", columns: ["cfgColHeight", "cfgColSpeed"] };

export const EDITOR_FIELDS: readonly EditorField[] = [
  { key: "camera.profile", group: "camera", label: "cfgCameraProfile", control: { type: "select", choices: cameras }, default: "IMX219-77" },
  { key: "camera.diagonal_fov", group: "camera", label: "cfgDiagonalFov", control: num("cfgUnitDeg"), default: "95" },
  { key: "camera.rotation", group: "camera", label: "cfgRotation", control: num("cfgUnitDeg"), default: "0" },
  { key: "camera.fisheye", group: "camera", label: "cfgFisheye", control: onoff, default: "0" },
  { key: "camera.cam_latency_ms", group: "camera", label: "cfgCamLatency", control: num("cfgUnitMsec"), default: "0" },
  { key: "camera.framerate", group: "camera", label: "cfgFramerate", control: num("cfgUnitFps"), default: "30" },
  {
    key: "camera.secondary_camera",
    group: "camera",
    label: "cfgSecondaryCamera",
    control: { type: "select", choices: [{ value: NO_SECONDARY_CAMERA, label: "cfgNoSecondaryCamera" }, ...cameras] },
    default: NO_SECONDARY_CAMERA,
  },
  { key: "camera.thermal_denoiser", group: "camera", label: "cfgThermalDenoiser", control: onoff, default: "0" },
  { key: "camera.restart_OS_if_camera_failed", group: "camera", label: "cfgRebootOnCameraFail", control: onoff, default: "1" },
  {
    key: "vision_gps.use_vfr_alt",
    group: "basic",
    label: "cfgAltitudeSource",
    control: { type: "select", choices: plain(["Baro+Vision", "FC+Vision", "FC+Lidar", "Dynamic+Vision", "Dynamic", "Lidar+Baro"]) },
    default: "Baro+Vision",
  },
  {
    key: "composite.preferred_output",
    group: "basic",
    label: "cfgVideoOutput",
    control: {
      type: "select",
      choices: [
        { value: "Composite (NTSC)", label: "cfgOutputNtsc" },
        { value: "Composite (PAL)", label: "cfgOutputPal" },
        { value: "HDMI" },
        { value: "None", label: "cfgOutputNone" },
      ],
    },
    default: "Composite (PAL)",
  },
  { key: "mavlink.exit_and_shutdown_RC_channel", group: "basic", label: "cfgExitChannel", control: num(), default: "0" },
  { key: "flight.manual_control_max_tilt", group: "flight", label: "cfgMaxTilt", control: num("cfgUnitDeg"), default: "30" },
  { key: "flight.altitude_cap", group: "flight", label: "cfgAltitudeCap", control: num("cfgUnitM"), default: "2500" },
  { key: "flight.fly_up_speed_profile", group: "flight", label: "cfgClimbProfile", control: speedTable, default: "0:1.2, 3:2.0, 5:2.5, 10:3.0" },
  {
    key: "flight.fly_down_speed_profile",
    group: "flight",
    label: "cfgDescentProfile",
    control: speedTable,
    default: "0:1.0, 3:1.0, 6:1.0, 8:1.5, 15:2.2, 20:2.5, 40:3.0",
  },
  { key: "failsafe.RC_timeout_to_start_autopilot", group: "failsafe", label: "cfgRcTimeout", control: num("cfgUnitSec"), default: "0.0" },
  { key: "failsafe.voltage_to_start_landing", group: "failsafe", label: "cfgLandVoltage", control: num("cfgUnitVolt"), default: "19.0" },
  { key: "failsafe.no_more_100m_if_voltage_below", group: "failsafe", label: "cfgDown100Voltage", control: num("cfgUnitVolt"), default: "20.0" },
  { key: "failsafe.no_more_50m_if_voltage_below", group: "failsafe", label: "cfgDown50Voltage", control: num("cfgUnitVolt"), default: "19.5" },
  { key: "failsafe.throttle_down_shift_to_land", group: "failsafe", label: "cfgThrottleShift", control: num(), default: "0.3" },
  { key: "zoom.middle", group: "zoom", label: "cfgZoomMiddle", control: num("cfgUnitTimes"), default: "1.75" },
  { key: "zoom.maximal", group: "zoom", label: "cfgZoomMax", control: num("cfgUnitTimes"), default: "3.0" },
  { key: "zoom.zoom_stick", group: "zoom", label: "cfgZoomStick", control: { type: "select", choices: sticks }, default: NO_STICK },
  { key: "recorder.record_disarmed", group: "recording", label: "cfgRecordDisarmed", control: onoff, default: "0" },
  { key: "recorder.required_free_gb", group: "recording", label: "cfgFreeSpace", control: num("cfgUnitGb"), default: "8" },
  { key: "recorder.recording_start_stick", group: "recording", label: "cfgRecordStick", control: { type: "select", choices: sticks }, default: NO_STICK },
  { key: "wifi.ssid", group: "network", label: "cfgWifiSsid", control: { type: "text" }, default: "" },
  { key: "wifi.password", group: "network", label: "cfgWifiPassword", control: { type: "text" }, default: "" },
  { key: "manage.heigh_to_turn_off_network", group: "network", label: "cfgNetworkOffAbove", control: num("cfgUnitM"), default: "0" },
  { key: "vision_gps.optical_yaw_correction", group: "navigation", label: "cfgOpticalCompass", control: onoff, default: "1" },
  { key: "vision_gps.use_exact_positioning", group: "navigation", label: "cfgLandProjection", control: onoff, default: "1" },
  { key: "damper.enabled", group: "navigation", label: "cfgDamper", control: onoff, default: "1" },
  { key: "physical_filter.enabled", group: "navigation", label: "cfgPhysicalCorrection", control: onoff, default: "0" },
];

const BY_KEY = new Map(EDITOR_FIELDS.map((f) => [f.key, f]));

/** The editor's field for a setting key, when it shows one. */
export const editorField = (key: string): EditorField | undefined => BY_KEY.get(key);

export const isEditorKey = (key: string) => BY_KEY.has(key);

/** Every editor setting at its default. */
export function defaultValues(): Record<string, string> {
  const out: Record<string, string> = {};
  for (const f of EDITOR_FIELDS) out[f.key] = f.default;
  return out;
}

export const fieldsOf = (group: GroupId) => EDITOR_FIELDS.filter((f) => f.group === group);
