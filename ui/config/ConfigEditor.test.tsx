import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { ConfigEditor } from "./ConfigEditor";
import { configs } from "./store";
import { workspace } from "../workspace/state";
import { runOnSamples } from "../sample/start";

// No backend here: the page runs in sample mode, with the sample fleet and configurations.
beforeAll(async () => {
  runOnSamples();
  await workspace.load();
  await configs.load();
});

const dialog = () => screen.getByRole("dialog");
const loadButton = () => screen.getByTestId("cfg-load");

function pick(select: string, option: RegExp | string) {
  fireEvent.click(screen.getByRole("button", { name: select }));
  fireEvent.click(screen.getByRole("option", { name: option }));
}

describe("configuration editor", () => {
  it("starts from the defaults with only Camera open", () => {
    render(<ConfigEditor onClose={() => undefined} />);
    expect(within(dialog()).getByText("Save a configuration")).toBeInTheDocument();
    expect(loadButton()).toHaveTextContent("Reset to the defaults");
    expect(loadButton()).toBeDisabled();
    expect(screen.getByRole("button", { name: /^Camera.*settings/ })).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByRole("button", { name: /^Zoom/ })).toHaveAttribute("aria-expanded", "false");
    expect(screen.getByText("the build's defaults")).toBeInTheDocument();
    expect(screen.getByTestId("cfg-save")).toBeDisabled();
  });

  it("counts changed fields, rewrites a table from one cell, and resets to the defaults", () => {
    render(<ConfigEditor onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("switch", { name: "Fisheye lens" }));
    expect(screen.getByRole("button", { name: /^Camera.*1 changed/ })).toBeInTheDocument();
    expect(loadButton()).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: /^Flight/ }));
    const climb = screen.getByRole("group", { name: "Climb speed by height" });
    fireEvent.change(within(climb).getByLabelText("Height (m) 2"), { target: { value: "4" } });
    expect(within(climb).getByLabelText("Height (m) 2")).toHaveValue("4");
    expect(screen.getByRole("button", { name: /^Flight.*1 changed/ })).toBeInTheDocument();
    fireEvent.click(loadButton());
    expect(screen.queryByText(/changed/)).toBeNull();
    expect(screen.getByRole("switch", { name: "Fisheye lens" })).toHaveAttribute("aria-checked", "false");
  });

  it("loads a saved configuration into an unnamed form and names it a copy", () => {
    render(<ConfigEditor onClose={() => undefined} />);
    pick("Start from", "Thermal patrol");
    expect(loadButton()).toHaveTextContent("Load settings from here");
    fireEvent.click(loadButton());
    expect(screen.getByLabelText("Configuration name")).toHaveValue("Thermal patrol copy");
    expect(screen.getByText("read from Thermal patrol")).toBeInTheDocument();
    expect(loadButton()).toHaveTextContent("Load again");
    expect(loadButton()).toBeDisabled();
    expect(screen.getByRole("switch", { name: "Thermal denoiser" })).toHaveAttribute("aria-checked", "true");
  });

  it("loads a drone's values without its held-back keys and says where they came from", () => {
    render(<ConfigEditor onClose={() => undefined} />);
    pick("Start from", /Ridge Scout/);
    fireEvent.click(loadButton());
    expect(screen.getByText(/^read from Ridge Scout · /)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Camera" })).toHaveTextContent("IMX477-BIG");
  });

  it("takes a settings file, names the form after it, and says which keys it left out", async () => {
    render(<ConfigEditor onClose={() => undefined} />);
    const input = screen.getByTestId("cfg-file-input") as HTMLInputElement;
    const text = "zoom:\n  middle: 2.25\nmanage:\n  serial: SN-9\nodd.key: 1\n";
    const file = new File([text], "night ops.yaml");
    // jsdom's files cannot give their bytes; a browser's can.
    Object.defineProperty(file, "arrayBuffer", { value: async () => new TextEncoder().encode(text).buffer });
    await act(async () => {
      fireEvent.change(input, { target: { files: [file] } });
    });
    await waitFor(() => expect(screen.getByText("night ops.yaml")).toBeInTheDocument());
    expect(screen.getByLabelText("Configuration name")).toHaveValue("night ops");
    expect(screen.getByText(/no drone here has these settings: odd.key/)).toBeInTheDocument();
    expect(screen.getByText(/stay on each drone: manage.serial/)).toBeInTheDocument();
    fireEvent.click(loadButton());
    fireEvent.click(screen.getByRole("button", { name: /^Zoom/ }));
    expect(screen.getByLabelText("Middle zoom")).toHaveValue("2.25");
    fireEvent.click(screen.getByRole("button", { name: /Remove file/ }));
    expect(screen.getByRole("button", { name: "Start from" })).toBeInTheDocument();
  });

  it("refuses another type of file and says what it expects", async () => {
    render(<ConfigEditor onClose={() => undefined} />);
    await act(async () => {
      fireEvent.change(screen.getByTestId("cfg-file-input"), { target: { files: [new File(["x"], "notes.txt")] } });
    });
    expect(screen.getByRole("alert")).toHaveTextContent("Not a file this accepts — expected .json, .yaml, .yml, .cfg, .kestrum");
  });

  it("does not save a value the drone cannot take, and opens its group", () => {
    const onClose = vi.fn();
    render(<ConfigEditor onClose={onClose} />);
    fireEvent.change(screen.getByLabelText("Configuration name"), { target: { value: "Broken" } });
    fireEvent.change(screen.getByLabelText("Framerate"), { target: { value: "fast" } });
    fireEvent.click(screen.getByTestId("cfg-save"));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("Fix these values before saving: Framerate");
    expect(screen.getByLabelText("Framerate")).toHaveAttribute("aria-invalid", "true");
  });

  it("saves a new configuration and hands it back; editing keeps its id and offers removal", async () => {
    const onSaved = vi.fn();
    const { unmount } = render(<ConfigEditor onClose={() => undefined} onSaved={onSaved} />);
    fireEvent.change(screen.getByLabelText("Configuration name"), { target: { value: "  Coast watch " } });
    fireEvent.click(screen.getByTestId("cfg-save"));
    const saved = onSaved.mock.calls[0][0];
    expect(saved).toMatchObject({ id: "local-coast-watch", name: "Coast watch", camera: "IMX219-77", source: "Default configuration" });
    expect(configs.settingsOf(saved.id)["camera.profile"]).toBe("IMX219-77");
    unmount();

    const onRemoved = vi.fn();
    render(<ConfigEditor config={saved.id} offerRemove onClose={() => undefined} onRemoved={onRemoved} />);
    expect(within(dialog()).getByText("Edit configuration")).toBeInTheDocument();
    expect(within(dialog()).getByText("Used by 0 drones. Saving changes what they install next.")).toBeInTheDocument();
    expect(screen.getByTestId("cfg-save")).toHaveTextContent("Save changes");
    fireEvent.click(screen.getByRole("button", { name: /^Remove$/ }));
    expect(onRemoved).toHaveBeenCalledWith(expect.objectContaining({ id: saved.id }));
    await waitFor(() => expect(configs.find(saved.id)).toBeUndefined());
  });
});
