import type { ArgsOf, CommandName, ResultOf } from "./contract";

// How the page reaches the backend: the desktop window's command bridge, the
// headless bridge that served this page, or nothing at all (sample mode).

export type EventSink = (ev: unknown) => void;

interface DesktopBridge {
  desktop: true;
  invoke(cmd: string, args?: object, onEvent?: EventSink): Promise<unknown>;
}

declare global {
  interface Window {
    __VUZI__?: DesktopBridge;
  }
}

export const NO_BRIDGE = "Dazo Voza is not available";

export type BridgeKind = "desktop" | "headless" | "none";

/** What a relay grant reaches: the camera's pictures, or a module's web page. */
export type RelayUse = "camera" | "page";

export interface Bridge {
  kind: BridgeKind;
  invoke<T = unknown>(cmd: string, args?: object, onEvent?: EventSink): Promise<T>;
  /** The headless bridge only: a path on this page's origin that reaches one drone's camera or module page. */
  relay?(address: string, port: number, use: RelayUse): Promise<string>;
}

/** A rejection's message as the page shows it. */
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

export function detectBridge(win: Window = window, doc: Document = document): Bridge {
  const desktop = win.__VUZI__;
  if (desktop && typeof desktop.invoke === "function") {
    return {
      kind: "desktop",
      invoke: <T>(cmd: string, args?: object, onEvent?: EventSink) =>
        desktop.invoke(cmd, args ?? {}, onEvent).then(
          (v) => v as T,
          (e) => Promise.reject(errorText(e)),
        ),
    };
  }
  const token = doc.querySelector<HTMLMetaElement>('meta[name="vuzi-bridge-token"]')?.content;
  if (token) {
    const headers = { "X-Vuzi-Bridge": token, "Content-Type": "application/json" };
    // One POST with the token; the answer is {"ok": value} or {"error": message}.
    const post = async <T>(path: string, args: object): Promise<T> => {
      let res: Response;
      try {
        res = await win.fetch(path, {
          method: "POST",
          headers,
          body: JSON.stringify(args),
        });
      } catch (e) {
        throw errorText(e);
      }
      let body: unknown;
      try {
        body = await res.json();
      } catch {
        throw `bridge answered ${res.status}`;
      }
      if (body && typeof body === "object") {
        if ("error" in body) throw String((body as { error: unknown }).error);
        if ("ok" in body) return (body as { ok: T }).ok;
      }
      throw `bridge answered ${res.status}`;
    };
    const fetchBatch = (body: string) =>
      win.fetch("/invoke", { method: "POST", headers, body });
    // Only a page on the headless bridge batches its calls, so the batching code is loaded with
    // its first call rather than with the page.
    let batching: Promise<<T>(cmd: string, args?: object) => Promise<T>> | null = null;
    return {
      kind: "headless",
      invoke: <T>(cmd: string, args?: object) =>
        (batching ??= import("./batch").then(
          (m) => m.batchingInvoke(post, fetchBatch),
          (e) => {
            batching = null;
            throw errorText(e);
          },
        )).then((inv) => inv<T>(cmd, args)),
      relay: (address: string, port: number, use: RelayUse) => post<string>("/relay", { address, port, use }),
    };
  }
  return { kind: "none", invoke: () => Promise.reject(NO_BRIDGE) };
}

let current: Bridge | null = null;

export function bridge(): Bridge {
  return (current ??= detectBridge());
}

/** Puts a bridge in place (sample mode's backend, or a test's); null detects again at the next call. */
export function resetBridge(b: Bridge | null = null) {
  current = b;
}

// eslint-disable-next-line @typescript-eslint/no-empty-object-type
type CallArgs<C extends CommandName> = {} extends ArgsOf<C>
  ? [args?: ArgsOf<C>, onEvent?: EventSink]
  : [args: ArgsOf<C>, onEvent?: EventSink];

/** Calls one backend command; rejects with the user-facing message string. */
export function invoke<C extends CommandName>(cmd: C, ...rest: CallArgs<C>): Promise<ResultOf<C>> {
  const [args, onEvent] = rest;
  return bridge().invoke<ResultOf<C>>(cmd, args, onEvent);
}

/**
 * Where the page reaches a drone's camera or module page, without a trailing "/": the drone
 * itself in the window, the headless bridge's relay on this page's own origin in a browser
 * (the browser may be on another machine or outside the drones' network).
 */
export async function droneBase(address: string, port: number, use: RelayUse): Promise<string> {
  const b = bridge();
  if (b.kind === "headless" && b.relay) return (await b.relay(address, port, use)).replace(/\/$/, "");
  return `http://${address.includes(":") ? `[${address}]` : address}:${port}`;
}

/** Whether links open in the browser the page runs in (the headless bridge), not through the backend. */
export const opensLinksItself = () => bridge().kind === "headless";

/** Opens `url` in a new tab of the browser the page runs in; throws the reason when the browser refuses. */
export function openInThisBrowser(url: string, blocked: string, win: Window = window): void {
  const tab = win.open(url, "_blank");
  if (!tab) throw blocked;
  // The opened page gets no hold on this one.
  tab.opener = null;
}

/** `invoke` as a value, for code that is handed its command caller (stores, tests). */
export type Invoke = typeof invoke;

export function isHandheld(ua: string = typeof navigator !== "undefined" ? navigator.userAgent : ""): boolean {
  return /Android|iPhone|iPad|iPod|Mobile|Tablet|Silk|Kindle|Opera Mini|IEMobile/i.test(ua);
}

/** The desktop window on a desktop (not a phone or tablet user agent). */
export const inDesktopWindow = () => bridge().kind === "desktop";
