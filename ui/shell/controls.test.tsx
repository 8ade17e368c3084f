import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { Dialog } from "./Dialog";
import { RowMenu } from "./Menu";
import { Select } from "./Select";
import { Toast, toast, TOAST_MS } from "./Toast";
import { scrollLockCount } from "./overlay";

function DialogHost({ nested = false }: { nested?: boolean }) {
  const [open, setOpen] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      {open && (
        <Dialog title="Add drone" onClose={() => setOpen(false)} footer={<button>Save</button>}>
          <input aria-label="host" />
          {nested && <button onClick={() => setInner(true)}>more</button>}
          {inner && (
            <Dialog title="Inner" onClose={() => setInner(false)}>
              <button>inner ok</button>
            </Dialog>
          )}
          <Select label="pick" value="a" onChange={() => undefined} options={[{ value: "a", label: "A" }, { value: "b", label: "B" }]} />
        </Dialog>
      )}
    </>
  );
}

describe("dialog", () => {
  it("takes focus, returns it, closes on Escape and locks the page scroll", () => {
    render(<DialogHost />);
    const opener = screen.getByText("open");
    opener.focus();
    fireEvent.click(opener);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(document.activeElement).toBe(screen.getByLabelText("host"));
    expect(document.body.style.overflow).toBe("hidden");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(document.body.style.overflow).toBe("");
    expect(scrollLockCount()).toBe(0);
  });

  it("closes on a press on the backdrop but not inside", () => {
    render(<DialogHost />);
    fireEvent.click(screen.getByText("open"));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("leaves Escape to an open select list", () => {
    render(<DialogHost />);
    fireEvent.click(screen.getByText("open"));
    fireEvent.click(screen.getByRole("button", { name: "pick" }));
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("closes only the top dialog and keeps the scroll lock until the last one closes", () => {
    render(<DialogHost nested />);
    fireEvent.click(screen.getByText("open"));
    fireEvent.click(screen.getByText("more"));
    expect(screen.getAllByRole("dialog")).toHaveLength(2);
    expect(scrollLockCount()).toBe(2);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(document.body.style.overflow).toBe("hidden");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(document.body.style.overflow).toBe("");
  });
});

describe("toast", () => {
  it("replaces the message and restarts the timer", () => {
    vi.useFakeTimers();
    render(<Toast />);
    act(() => toast("first"));
    act(() => void vi.advanceTimersByTime(2000));
    act(() => toast("second"));
    expect(screen.queryByText("first")).toBeNull();
    act(() => void vi.advanceTimersByTime(TOAST_MS - 10));
    expect(screen.getByText("second")).toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(20));
    expect(screen.queryByText("second")).toBeNull();
    vi.useRealTimers();
  });
});

/** A real scroll moves the menu's trigger on screen; jsdom lays nothing out, so say where it went. */
function moveTrigger(name: string, top: number) {
  const el = screen.getByRole("button", { name });
  el.getBoundingClientRect = () => ({ left: 0, top, right: 20, bottom: top + 20, width: 20, height: 20, x: 0, y: top, toJSON: () => ({}) });
}

describe("row menu", () => {
  it("keeps one menu open in the page", () => {
    render(
      <>
        <RowMenu label="one" items={[{ label: "Reboot", onSelect: () => undefined }]} />
        <RowMenu label="two" items={[{ label: "Shut down", danger: true, onSelect: () => undefined }]} />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "one" }));
    expect(screen.getByText("Reboot")).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByRole("button", { name: "two" }));
    fireEvent.click(screen.getByRole("button", { name: "two" }));
    expect(screen.queryByText("Reboot")).toBeNull();
    expect(screen.getByText("Shut down")).toBeInTheDocument();
    fireEvent(window, new Event("resize"));
    expect(screen.queryByText("Shut down")).toBeNull();
  });

  it("stays open for a scroll reported after opening that left the page where it was", () => {
    render(<RowMenu label="m" items={[{ label: "Reboot", onSelect: () => undefined }]} />);
    fireEvent.click(screen.getByRole("button", { name: "m" }));
    fireEvent.scroll(document);
    expect(screen.getByText("Reboot")).toBeInTheDocument();
    const y = Object.getOwnPropertyDescriptor(window, "scrollY");
    Object.defineProperty(window, "scrollY", { value: 120, configurable: true });
    moveTrigger("m", -120);
    try {
      fireEvent.scroll(document);
      expect(screen.queryByText("Reboot")).toBeNull();
    } finally {
      if (y) Object.defineProperty(window, "scrollY", y);
    }
  });

  it("closes when a container outside it scrolls", () => {
    render(
      <>
        <div data-testid="pane" />
        <RowMenu label="m" items={[{ label: "Reboot", onSelect: () => undefined }]} />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "m" }));
    moveTrigger("m", -40);
    fireEvent.scroll(screen.getByTestId("pane"));
    expect(screen.queryByText("Reboot")).toBeNull();
  });

  it("ignores disabled items", () => {
    const hit = vi.fn();
    render(<RowMenu label="m" items={[{ label: "Camera", disabled: true, tooltip: "No camera", onSelect: hit }]} />);
    fireEvent.click(screen.getByRole("button", { name: "m" }));
    fireEvent.click(screen.getByText("Camera"));
    expect(hit).not.toHaveBeenCalled();
    expect(screen.getByRole("menuitem")).toHaveAttribute("title", "No camera");
  });
});

describe("select", () => {
  it("shows group headings on change, skips disabled options, offers edit buttons", () => {
    const change = vi.fn();
    const edit = vi.fn();
    render(
      <Select
        label="cfg"
        value="k"
        onChange={change}
        options={[
          { value: "k", label: "Keep" },
          { value: "a", label: "Night", group: "Saved", onEdit: edit, editLabel: "Edit Night" },
          { value: "b", label: "Day", group: "Saved", disabled: true },
          { value: "c", label: "Falcon", group: "Drones" },
        ]}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "cfg" }));
    expect(screen.getAllByText(/^(Saved|Drones)$/).map((e) => e.textContent)).toEqual(["Saved", "Drones"]);
    const list = screen.getByRole("listbox");
    fireEvent.keyDown(list, { key: "ArrowDown" });
    fireEvent.keyDown(list, { key: "ArrowDown" }); // skips "Day"
    fireEvent.keyDown(list, { key: "Enter" });
    expect(change).toHaveBeenCalledWith("c");
    fireEvent.click(screen.getByRole("button", { name: "cfg" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit Night" }));
    expect(edit).toHaveBeenCalled();
  });

  it("does not open when locked", () => {
    render(<Select label="cfg" locked value="k" onChange={() => undefined} options={[{ value: "k", label: "Keep" }]} />);
    expect(screen.queryByRole("button", { name: "cfg" })).toBeNull();
    expect(screen.getByText("Keep")).toBeInTheDocument();
  });
});
