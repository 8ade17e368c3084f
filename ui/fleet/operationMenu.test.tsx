import { closeFlow, registerFlowView, useOpenFlow } from "./flows";
import { FLEET_OPERATIONS, operationItem, operationRefusal, OPERATION_LOOKS } from "./operationMenu";
import { rowMenu } from "./FleetTable";
import { act, renderHook } from "@testing-library/react";
import { blankRecord } from "./records";

const t = ((key: string) => key) as never;
type Item = { label: string; disabled?: boolean; tooltip?: string; danger?: boolean; onSelect: () => void };
const item = (e: unknown) => e as Item;

describe("operation controls", () => {
  it("without a view for the dialog every operation item is disabled and says why", () => {
    const e = item(operationItem(t, "reboot", ["a"]));
    expect([e.disabled, e.tooltip]).toEqual([true, "notAvailable"]);
  });

  it("opens the dialog for its targets, disabled without any or when the drone cannot take it", () => {
    registerFlowView("operation", () => null);
    const open = renderHook(() => useOpenFlow());
    act(() => item(operationItem(t, "sdLock", ["a", "b"], { wholeFleet: true })).onSelect());
    expect(open.result.current).toEqual({ kind: "operation", op: "sdLock", targets: ["a", "b"], wholeFleet: true });
    act(() => closeFlow());
    expect(item(operationItem(t, "sdLock", [])).disabled).toBe(true);
    const refused = item(operationItem(t, "pubOpen", ["a"], { refusal: "pubNotSupported" }));
    expect([refused.disabled, refused.tooltip]).toEqual([true, "pubNotSupported"]);
  });

  it.each([
    ["no corvel, no address: cannot open one", { modules: [], pubAddr: null }, "pubOpen", "pubNotSupported"],
    ["corvel: can open one", { modules: ["corvel"], pubAddr: null }, "pubOpen", null],
    ["an open address can be closed without corvel", { modules: [], pubAddr: "x.example" }, "pubClose", null],
    ["the SD card needs nothing", { modules: [], pubAddr: null }, "sdLock", null],
  ] as const)("%s", (_name, d, op, want) => {
    expect(operationRefusal(op, { modules: [...d.modules], pubAddr: d.pubAddr })).toBe(want);
  });

  it("the row menu and the More menu show each operation with the same text, icon and style", () => {
    const d = { ...blankRecord("1".repeat(32)), modules: ["corvel"], sdLocked: true, pubAddr: null };
    const row = rowMenu(t, d).filter((e): e is never => "label" in e).map(item);
    const more = FLEET_OPERATIONS.filter((o) => o !== null).map((o) => item(operationItem(t, o!, ["a"])));
    for (const op of ["sdUnlock", "pubOpen", "reboot", "shutdown"] as const) {
      const look = OPERATION_LOOKS[op];
      const inRow = row.find((e) => e.label === look.label)!;
      const inMore = more.find((e) => e.label === look.label)!;
      expect(inRow, op).toBeDefined();
      expect([inRow.danger, (inRow as unknown as { icon: { type: unknown } }).icon.type]).toEqual([inMore.danger, (inMore as unknown as { icon: { type: unknown } }).icon.type]);
    }
    expect(row.map((e) => e.label)).not.toContain("opSdLock");
    expect(more.filter((e) => e.danger).map((e) => e.label)).toEqual(["opShutdown"]);
  });
});
