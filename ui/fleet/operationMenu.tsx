// The operations as the fleet's controls offer them: one label, short label, icon and danger
// style per operation, and when one drone cannot take it. The "More" menu, the row menu and the
// drawer all draw their operation controls from here.

import { Globe, HardDrive, KeyRound, LockOpen, Power, RotateCcw, type LucideIcon } from "lucide-react";
import type { TextKey, useT } from "../i18n";
import type { OperationName } from "../lib/contract";
import type { DroneRecord } from "../model/types";
import type { MenuEntry } from "../shell/Menu";
import { flowAvailable, openFlow } from "./flows";

export interface OperationLook {
  /** The menu item's text. */
  label: TextKey;
  /** The drawer's shorter text beside the value it changes. */
  verb: TextKey;
  Icon: LucideIcon;
  danger: boolean;
}

export const OPERATION_LOOKS: Record<OperationName, OperationLook> = {
  passwordSet: { label: "opPasswordSet", verb: "verbSet", Icon: KeyRound, danger: false },
  passwordUnlock: { label: "opPasswordUnlock", verb: "verbUnlock", Icon: LockOpen, danger: false },
  passwordClear: { label: "opPasswordClear", verb: "verbRemove", Icon: KeyRound, danger: false },
  pubOpen: { label: "opPubOpen", verb: "verbGenerate", Icon: Globe, danger: false },
  pubClose: { label: "opPubClose", verb: "verbRemove", Icon: Globe, danger: false },
  sdLock: { label: "opSdLock", verb: "verbLock", Icon: HardDrive, danger: false },
  sdUnlock: { label: "opSdUnlock", verb: "verbUnlock", Icon: HardDrive, danger: false },
  reboot: { label: "opReboot", verb: "opReboot", Icon: RotateCcw, danger: false },
  shutdown: { label: "opShutdown", verb: "opShutdown", Icon: Power, danger: true },
};

/** The order of the "More" menu; null is a separator. */
export const FLEET_OPERATIONS: readonly (OperationName | null)[] = [
  "passwordSet",
  "passwordUnlock",
  "passwordClear",
  null,
  "pubOpen",
  "pubClose",
  null,
  "sdLock",
  "sdUnlock",
  null,
  "reboot",
  "shutdown",
];

/** The one of a pair that changes the drone's state: open or close its address, lock or unlock its card, set or remove its password. */
export const pubOperation = (d: Pick<DroneRecord, "pubAddr">): OperationName => (d.pubAddr ? "pubClose" : "pubOpen");
export const sdOperation = (d: Pick<DroneRecord, "sdLocked">): OperationName => (d.sdLocked ? "sdUnlock" : "sdLock");
export const passwordOperation = (d: Pick<DroneRecord, "password">): OperationName => (d.password ? "passwordClear" : "passwordSet");

/** Why one drone cannot take the operation from its row; null when it can. */
export function operationRefusal(op: OperationName, d: Pick<DroneRecord, "modules" | "pubAddr">): TextKey | null {
  if (op === "pubOpen" && !d.pubAddr && !d.modules.includes("corvel")) return "pubNotSupported";
  return null;
}

/**
 * A menu item opening the operation dialog for `targets` (`wholeFleet`: every listed drone,
 * none selected). Disabled without targets, with `refusal`, or while no view draws the dialog.
 */
export function operationItem(
  t: ReturnType<typeof useT>,
  op: OperationName,
  targets: string[],
  { wholeFleet, refusal = null }: { wholeFleet?: boolean; refusal?: TextKey | null } = {},
): MenuEntry {
  const look = OPERATION_LOOKS[op];
  const icon = <look.Icon size={15} />;
  const base = { label: t(look.label), icon, danger: look.danger };
  if (!flowAvailable("operation")) return { ...base, onSelect: () => undefined, disabled: true, tooltip: t("notAvailable") };
  return {
    ...base,
    disabled: !targets.length || refusal !== null,
    tooltip: refusal === null ? undefined : t(refusal),
    onSelect: () => {
      if (flowAvailable("operation")) openFlow({ kind: "operation", op, targets, ...(wholeFleet === undefined ? {} : { wholeFleet }) });
    },
  };
}
