import { describe, expect, it, vi } from "vitest";
import { lookKey, lookOfKey, markerElement, styleMarker } from "./markers";

describe("marker buttons", () => {
  it("show the name as text and select their drone", () => {
    const onClick = vi.fn();
    const b = markerElement(onClick);
    styleMarker(b, { id: "A1B2C3D4", name: '<img src=x onerror="alert(1)">', online: true, selected: false });
    expect(b.querySelector("img")).toBeNull();
    expect(b.textContent).toBe('<img src=x onerror="alert(1)">');
    expect(b.getAttribute("aria-label")).toBe('<img src=x onerror="alert(1)">');
    expect(b.classList.contains("online")).toBe(true);
    b.click();
    expect(onClick).toHaveBeenCalledWith("A1B2C3D4");
  });

  it("follow a change of look in place", () => {
    const b = markerElement(() => undefined);
    styleMarker(b, { id: "A", name: "Falcon-112", online: true, selected: false });
    styleMarker(b, { id: "A", name: "Dnipro North", online: false, selected: true });
    expect(b.classList.contains("online")).toBe(false);
    expect(b.classList.contains("selected")).toBe(true);
    expect(b.getAttribute("aria-pressed")).toBe("true");
    expect(b.textContent).toBe("Dnipro North");
  });
});

describe("marker images of the symbol layer", () => {
  it.each([
    { name: "Falcon-112", online: true, selected: false },
    { name: "a|b|c", online: false, selected: true },
    { name: "", online: true, selected: true },
  ])("are named by their look: %o", (look) => {
    const key = lookKey(look, "dark");
    expect(lookOfKey(key)).toEqual(look);
    expect(lookKey(look, "light")).not.toBe(key);
  });

  it("ignore other images' names", () => {
    expect(lookOfKey("road-shield")).toBeNull();
  });
});
