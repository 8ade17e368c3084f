import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { DroneRecord } from "../model/types";
import { blankRecord } from "../fleet/records";
import { resetPageState } from "../fleet/pageState";
import { SAMPLE_CONFIGS } from "../model/sample";
import { workspace } from "../workspace/state";
import { installJob } from "./instance";
import * as configModule from "../config";
import { InstallFlow } from "./InstallFlow";
import { runOnSamples } from "../sample/start";

let drones: DroneRecord[] = [];
vi.mock("../fleet/store", () => ({
  fleet: { snapshot: () => ({ drones }), refresh: async () => undefined, watch: () => () => undefined, showGiven: () => undefined },
  useFleet: () => ({ drones, state: "live", subnets: [], scanning: false }),
}));

const drone = (n: number, p: Partial<DroneRecord> = {}): DroneRecord => ({
  ...blankRecord(String(n).repeat(32)),
  name: `Drone-${n}`,
  status: "online",
  connections: [{ kind: "ethernet", address: `10.0.0.${n}`, latencyMs: 2, reachable: true }],
  modules: ["corvel"],
  ...p,
});
const id = (n: number) => String(n).repeat(8);
const rowOf = (name: string) => within(screen.getByRole("dialog")).getByText(name).closest("li")!;

// No backend here: the page runs in sample mode, with the sample workspace and configurations.
beforeAll(() => runOnSamples());

let start: ReturnType<typeof vi.spyOn>;
beforeEach(async () => {
  resetPageState();
  await workspace.load();
  start = vi.spyOn(installJob, "start").mockImplementation(() => undefined);
});
afterEach(() => start.mockRestore());

describe("install flow", () => {
  it("without picking: every usable target ticked and fixed, an offline one left out", () => {
    drones = [drone(1), drone(2, { status: "offline" })];
    render(<InstallFlow flow={{ kind: "build", targets: [id(1), id(2)], picking: false, update: false }} onClose={() => undefined} />);
    expect(screen.getByText("Applies to 1 drone")).toBeInTheDocument();
    expect(within(rowOf("Drone-2")).getByText("Offline")).toBeInTheDocument();
    expect(within(rowOf("Drone-2")).getByRole("checkbox")).not.toBeChecked();
    expect(within(rowOf("Drone-1")).getByRole("checkbox")).toBeDisabled();
    expect(within(rowOf("Drone-1")).getByRole("checkbox")).toBeChecked();
    expect(screen.queryByRole("checkbox", { name: "Select all" })).toBeNull();
    expect(screen.getByRole("button", { name: "Choose a build" })).toHaveTextContent("corvel-fc 4.8.2");
    expect(screen.getByTestId("install-confirm")).toBeEnabled();
  });

  it("a drone's settings as the configuration: filtered, named after its equal saved configuration, the drone the source", async () => {
    const values = { ...SAMPLE_CONFIGS[1].settings, "manage.serial": "S-9" };
    drones = [drone(1), drone(2), drone(3, { config: "fp-3", configRead: "ok", configValues: values })];
    render(<InstallFlow flow={{ kind: "build", targets: [id(1), id(2)], picking: true, update: false }} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Configuration" }));
    const list = screen.getByRole("listbox");
    expect(within(list).getByText("Keep each drone's own settings")).toBeInTheDocument();
    expect(within(list).getByText("Thermal patrol")).toBeInTheDocument();
    fireEvent.click(within(list).getByText("Drone-3"));
    fireEvent.click(within(rowOf("Drone-2")).getByRole("checkbox"));
    expect(screen.getByText("Applies to 1 drone")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByTestId("install-confirm")));
    expect(start).toHaveBeenCalledTimes(1);
    const req = start.mock.calls[0][0] as Parameters<typeof installJob.start>[0];
    expect(req.build).toBe("Dec 01 2026 10:12:44 corvel-fc 4.8.2");
    expect(req.config).toBe("Thermal patrol (Drone-3)");
    expect(req.settings).toEqual(SAMPLE_CONFIGS[1].settings);
    expect(req.source).toEqual({ id: id(3), name: "Drone-3" });
    expect(req.drones.map((d) => [d.id, d.address])).toEqual([[id(1), "10.0.0.1"]]);
    // The dialog follows the job from here.
    expect(screen.getByRole("dialog", { name: "Installing corvel-fc 4.8.2" })).toBeInTheDocument();
  });

  it("offered on the whole fleet, nothing is ticked until the operator picks", () => {
    drones = [drone(1), drone(2)];
    render(<InstallFlow flow={{ kind: "build", targets: [id(1), id(2)], picking: true, update: false, wholeFleet: true }} onClose={() => undefined} />);
    expect(screen.getByText("Applies to 0 drones")).toBeInTheDocument();
    expect(screen.getByTestId("install-confirm")).toBeDisabled();
    fireEvent.click(within(rowOf("Drone-1")).getByRole("checkbox"));
    expect(screen.getByText("Applies to 1 drone")).toBeInTheDocument();
    expect(screen.getByTestId("install-confirm")).toBeEnabled();
  });

  it("a new configuration from the editor becomes the choice; a saved one's edit button opens it", async () => {
    const open = vi.spyOn(configModule, "openConfigEditor").mockImplementation(() => undefined);
    try {
      drones = [drone(1)];
      render(<InstallFlow flow={{ kind: "build", targets: [id(1)], picking: false, update: false }} onClose={() => undefined} />);
      fireEvent.click(screen.getByRole("button", { name: "Configuration" }));
      fireEvent.click(within(screen.getByRole("listbox")).getByText("New configuration"));
      expect(open).toHaveBeenCalledTimes(1);
      const saved = configModule.configs.snapshot().list[1];
      act(() => open.mock.calls[0][0]!.onSaved!(saved));
      expect(screen.getByRole("button", { name: "Configuration" })).toHaveTextContent(saved.name);
      fireEvent.click(screen.getByRole("button", { name: "Configuration" }));
      fireEvent.click(within(screen.getByRole("listbox")).getAllByRole("button", { name: "Edit configuration" })[0]);
      expect(open.mock.calls[1][0]).toMatchObject({ config: configModule.configs.snapshot().list[0].id, offerRemove: true });
      await act(async () => fireEvent.click(screen.getByTestId("install-confirm")));
      const req = start.mock.calls[0][0] as Parameters<typeof installJob.start>[0];
      expect(req.config).toBe(saved.name);
      expect(req.settings).toEqual(configModule.filterSettings(configModule.configs.settingsOf(saved.id)));
    } finally {
      open.mockRestore();
    }
  });

  it("update mode: each module's build to its drones; a module left without drones switches off; the last one stays on", async () => {
    drones = [drone(1, { modules: ["corvel"] }), drone(2, { modules: ["corvel", "wendra"] })];
    render(<InstallFlow flow={{ kind: "build", targets: [id(1), id(2)], picking: false, update: true }} onClose={() => undefined} />);
    const corvel = screen.getByRole("region", { name: "Corvel" });
    const wendra = screen.getByRole("region", { name: "Wendra" });
    // Both have a pending corvel update, so wendra, with no drone left, is switched off.
    expect(within(corvel).getByText("Drone-1, Drone-2")).toBeInTheDocument();
    expect(within(wendra).getByText("Off")).toBeInTheDocument();
    expect(within(corvel).getByRole("switch")).toBeDisabled();
    // Switched on last, wendra is the primary: the drone with a wendra update goes to it.
    fireEvent.click(within(wendra).getByRole("switch"));
    expect(within(wendra).getByText("Drone-2")).toBeInTheDocument();
    expect(within(corvel).getByText("Drone-1")).toBeInTheDocument();
    expect(within(wendra).getByRole("button", { name: "Choose a build" })).toHaveTextContent("wendra-nav v2.3.1 · Dec 13, 2026");
    await act(async () => fireEvent.click(screen.getByTestId("install-confirm")));
    const reqs = start.mock.calls.map((c) => c[0] as Parameters<typeof installJob.start>[0]);
    expect(reqs.map((r) => [r.build, r.drones.map((d) => d.id), r.settings])).toEqual([
      ["Dec 01 2026 10:12:44 corvel-fc 4.8.2", [id(1)], null],
      ["2026-12-13 wendra-nav v2.3.1", [id(2)], null],
    ]);
  });
});
