import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { DroneRecord } from "../model/types";
import { blankRecord } from "../fleet/records";
import { resetPageState } from "../fleet/pageState";

const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let drones: DroneRecord[] = [];
const shutDown: string[] = [];

vi.mock("../lib/bridge", async (orig) => ({
  ...(await orig<typeof import("../lib/bridge")>()),
  invoke: async (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    return { kind: "done" };
  },
}));
vi.mock("../fleet/store", () => ({
  fleet: { snapshot: () => ({ drones }), refresh: async () => undefined, watch: () => () => undefined, markShutDown: (uuid: string) => shutDown.push(uuid) },
  useFleet: () => ({ drones, state: "live", subnets: [], scanning: false }),
}));

const { OperationDialog } = await import("./OperationDialog");

const drone = (n: number, p: Partial<DroneRecord> = {}): DroneRecord => ({
  ...blankRecord(String(n).repeat(32)),
  name: `Drone-${n}`,
  status: "online",
  connections: [{ kind: "ethernet", address: `10.0.0.${n}`, latencyMs: 2, reachable: true }],
  modules: ["corvel"],
  uiUnlocked: true,
  ...p,
});
const id = (n: number) => String(n).repeat(8);

function open(op: Parameters<typeof OperationDialog>[0]["flow"]["op"], targets: number[], onClose = () => undefined) {
  return render(<OperationDialog flow={{ kind: "operation", op, targets: targets.map(id) }} onClose={onClose} />);
}
const rowOf = (name: string) => screen.getByText(name).closest("li")!;

beforeEach(() => {
  calls.length = 0;
  resetPageState();
});

describe("operation dialog", () => {
  it("unlock on three drones, one without a password and one already unlocked: one row is tickable", () => {
    drones = [drone(1, { password: false }), drone(2, { password: true, uiUnlocked: true }), drone(3, { password: true, uiUnlocked: false })];
    open("passwordUnlock", [1, 2, 3]);
    expect(screen.getByText("Applies to 1 drone")).toBeInTheDocument();
    expect(within(rowOf("Drone-1")).getByText("No password set")).toBeInTheDocument();
    expect(within(rowOf("Drone-2")).getByText("Already unlocked")).toBeInTheDocument();
    expect(within(rowOf("Drone-3")).getByText("Unlock with password")).toBeInTheDocument();
    expect(within(rowOf("Drone-1")).getByRole("checkbox")).toBeDisabled();
    expect(within(rowOf("Drone-3")).getByRole("checkbox")).toBeChecked();
  });

  it("a blank password keeps the confirm button disabled", () => {
    drones = [drone(1)];
    open("passwordSet", [1]);
    const confirm = screen.getByTestId("op-confirm");
    expect(document.activeElement).toBe(screen.getByLabelText("New password"));
    expect(confirm).toBeDisabled();
    fireEvent.change(screen.getByLabelText("New password"), { target: { value: "   " } });
    expect(confirm).toBeDisabled();
    fireEvent.change(screen.getByLabelText("New password"), { target: { value: " x " } });
    expect(confirm).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: "Show password" }));
    expect(screen.getByLabelText("New password")).toHaveAttribute("type", "text");
  });

  it("select-all clears every box and the sub-line follows", () => {
    drones = [drone(1), drone(2), drone(3, { status: "offline" })];
    open("reboot", [1, 2, 3]);
    expect(screen.getByText("Applies to 2 drones")).toBeInTheDocument();
    expect(within(rowOf("Drone-3")).getByText("Offline")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("checkbox", { name: "Select all" }));
    expect(screen.getByText("Applies to 0 drones")).toBeInTheDocument();
    expect(screen.getByTestId("op-confirm")).toBeDisabled();
    fireEvent.click(within(rowOf("Drone-2")).getByRole("checkbox"));
    expect(screen.getByText("Applies to 1 drone")).toBeInTheDocument();
  });

  it.each([
    ["pubOpen", "Generate public address", 0],
    ["shutdown", "Shut down", 0],
    ["passwordSet", "Set password", 0],
    ["passwordClear", "Remove password", 0],
    ["reboot", "Reboot", 2],
    ["sdLock", "Lock SD card", 2],
  ] as const)("%s offered on the whole fleet ticks %d drones until the operator picks", (op, _title, n) => {
    drones = [drone(1, { password: true }), drone(2, { password: true })];
    render(<OperationDialog flow={{ kind: "operation", op, targets: [id(1), id(2)], wholeFleet: true }} onClose={() => undefined} />);
    expect(screen.getByText(`Applies to ${n} drones`)).toBeInTheDocument();
    expect(screen.getAllByRole("checkbox", { name: /^Select (?!all$)/ }).filter((c) => (c as HTMLInputElement).checked)).toHaveLength(n);
    if (n === 0) {
      // Nothing ticked: no danger warning yet, and nothing to confirm.
      expect(screen.queryByText("Anyone with the link can see and fly this drone.")).toBeNull();
      expect(screen.getByTestId("op-confirm")).toBeDisabled();
      fireEvent.click(within(rowOf("Drone-2")).getByRole("checkbox"));
      expect(screen.getByText("Applies to 1 drone")).toBeInTheDocument();
      fireEvent.click(screen.getByRole("checkbox", { name: "Select all" }));
      expect(screen.getByText("Applies to 2 drones")).toBeInTheDocument();
    }
  });

  it("a public address: the warnings, and the lifetime sent — none with auto-off off, 60 for a cleared field", async () => {
    drones = [drone(1), drone(2, { modules: [] }), drone(3, { password: true, uiUnlocked: false })];
    const view = open("pubOpen", [1, 2, 3]);
    expect(screen.getByText("No Corvel detected on this drone — a public address is served by Corvel on port 8080.")).toBeInTheDocument();
    expect(screen.getByText("Unlock password for this drone through Corvel UI")).toBeInTheDocument();
    expect(screen.getByText("Anyone with the link can see and fly this drone.")).toBeInTheDocument();
    expect(within(rowOf("Drone-2")).getByText("No Corvel on this drone")).toBeInTheDocument();
    expect(within(rowOf("Drone-3")).getByText("Locked")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("switch", { name: "Auto-off" }));
    expect(screen.getByText("the address stays open")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByTestId("op-confirm")));
    expect(calls.find((c) => c.cmd === "run_op")?.args).toEqual({ op: "pubOpen", address: "10.0.0.1", arg: null, ttlMin: null });
    view.unmount();

    calls.length = 0;
    open("pubOpen", [1]);
    fireEvent.change(screen.getByRole("spinbutton", { name: "Auto-off" }), { target: { value: "" } });
    await act(async () => fireEvent.click(screen.getByTestId("op-confirm")));
    expect(calls.find((c) => c.cmd === "run_op")?.args).toMatchObject({ ttlMin: 60 });
  });

  it("shutdown: danger button, its warning, and the drone offline at once after it accepted", async () => {
    drones = [drone(1)];
    const closed = vi.fn();
    open("shutdown", [1], closed);
    expect(screen.getByTestId("op-confirm")).toHaveClass("danger");
    expect(screen.getByText("A drone that is shut down cannot be reached from Vuzi again")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByTestId("op-confirm")));
    expect(closed).toHaveBeenCalled();
    const { pageState } = await import("../fleet/pageState");
    expect(pageState.get().patches[id(1)]).toEqual({ status: "offline", mavlink: false, battery: null, uiUnlocked: false });
    // The store hears of it too: its silence is no lost link.
    expect(shutDown).toEqual([drones[0].uuid]);
  });
});
