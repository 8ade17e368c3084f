import { watchPopupClose } from "./overlay";

describe("popup closing on scroll", () => {
  const anchorAt = (top: number) => {
    const el = document.createElement("button");
    let y = top;
    el.getBoundingClientRect = () => ({ left: 10, top: y, right: 50, bottom: y + 20, width: 40, height: 20, x: 10, y, toJSON: () => ({}) }) as DOMRect;
    return { el, move: (to: number) => void (y = to) };
  };
  it.each([
    ["the anchor stays where it was (the view kept steady)", 0, false],
    ["the anchor moved with the page", -120, true],
  ])("%s", (_name, move, closes) => {
    const a = anchorAt(300);
    document.body.append(a.el);
    const close = vi.fn();
    const stop = watchPopupClose(() => [a.el], close, () => a.el);
    a.move(300 + move);
    window.dispatchEvent(new Event("scroll"));
    expect(close).toHaveBeenCalledTimes(closes ? 1 : 0);
    stop();
    a.el.remove();
  });
  it("without an anchor any scroll outside closes it", () => {
    const close = vi.fn();
    const stop = watchPopupClose(() => [], close);
    window.dispatchEvent(new Event("scroll"));
    expect(close).toHaveBeenCalledTimes(1);
    stop();
  });
});
