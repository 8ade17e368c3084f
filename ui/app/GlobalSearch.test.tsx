import { fireEvent, render, screen, within } from "@testing-library/react";
import { GlobalSearch } from "./GlobalSearch";
import { runOnSamples } from "../sample/start";
import { workspace } from "../workspace/state";
import { droneNames } from "../workspace/names";

describe("global search", () => {
  // No backend here: the page runs in sample mode, with the sample fleet, its names and builds.
  beforeAll(async () => {
    runOnSamples();
    await workspace.load();
    droneNames.start();
    await new Promise((r) => setTimeout(r, 0));
  });

  it("moves the highlight with the arrows, stops at the ends and opens the drone", () => {
    render(<GlobalSearch />);
    const box = screen.getByRole("combobox");
    fireEvent.change(box, { target: { value: "ri" } });
    const rows = () => screen.getAllByRole("option");
    // Four by their names, one by its module (Ludrin).
    expect(rows()).toHaveLength(5);
    expect(rows()[0]).toHaveAttribute("aria-selected", "true");
    fireEvent.keyDown(box, { key: "ArrowUp" });
    expect(rows()[0]).toHaveAttribute("aria-selected", "true");
    for (let i = 0; i < 6; i++) fireEvent.keyDown(box, { key: "ArrowDown" });
    expect(rows()[4]).toHaveAttribute("aria-selected", "true");
    fireEvent.change(box, { target: { value: "ri " } });
    expect(rows()[0]).toHaveAttribute("aria-selected", "true");
    fireEvent.keyDown(box, { key: "Enter" });
    expect(window.location.hash).toMatch(/^#\/overview\?drone=[0-9A-F]{8}$/);
    expect(box).toHaveValue("");
  });

  it("finds the drones running a module, then the builds for it", () => {
    render(<GlobalSearch />);
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "corvel" } });
    const kinds = screen.getAllByRole("option").map((o) => within(o).queryByText(/^(Drone|Build)$/)?.textContent);
    expect(kinds.length).toBeGreaterThan(1);
    expect(kinds[0]).toBe("Drone");
    expect(kinds).toContain("Build");
    expect(kinds.indexOf("Build")).toBe(kinds.filter((k) => k === "Drone").length);
  });

  it("says when nothing matches", () => {
    render(<GlobalSearch />);
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "  zzz " } });
    expect(screen.getByText("Nothing matches “zzz”.")).toBeInTheDocument();
  });
});
