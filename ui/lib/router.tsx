import { useEffect, useSyncExternalStore, type ReactNode, type MouseEvent } from "react";

// Routes live in the address fragment ("#/overview?drone=7").

export interface Location {
  path: string;
  query: URLSearchParams;
}

export function parseHash(hash: string): Location {
  const h = hash.replace(/^#/, "");
  const q = h.indexOf("?");
  const rawPath = q < 0 ? h : h.slice(0, q);
  let path = rawPath.startsWith("/") ? rawPath : "/" + rawPath;
  if (path.length > 1) path = path.replace(/\/+$/, "");
  return { path, query: new URLSearchParams(q < 0 ? "" : h.slice(q + 1)) };
}

function subscribe(fn: () => void) {
  window.addEventListener("hashchange", fn);
  return () => window.removeEventListener("hashchange", fn);
}
const snapshot = () => window.location.hash;

export function useLocation(): Location {
  const hash = useSyncExternalStore(subscribe, snapshot, snapshot);
  return parseHash(hash);
}

/** Goes to a route; `replace` swaps the current history entry instead of adding one. */
export function navigate(to: string, opts: { replace?: boolean } = {}) {
  const hash = "#" + (to.startsWith("/") ? to : "/" + to);
  if (window.location.hash === hash) return;
  if (opts.replace) {
    window.history.replaceState(window.history.state, "", hash);
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  } else {
    window.location.hash = hash;
  }
}

export function Link(props: {
  to: string;
  className?: string;
  title?: string;
  children: ReactNode;
  "aria-label"?: string;
  "aria-current"?: "page" | undefined;
  onClick?: () => void;
}) {
  const { to, children, onClick, ...rest } = props;
  return (
    <a
      {...rest}
      href={"#" + to}
      onClick={(e: MouseEvent) => {
        if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey) return;
        e.preventDefault();
        navigate(to);
        onClick?.();
      }}
    >
      {children}
    </a>
  );
}

/** Every route change starts at the top left of the window. */
export function ScrollToTop({ path }: { path: string }) {
  useEffect(() => {
    window.scrollTo(0, 0);
  }, [path]);
  return null;
}

export function Redirect({ to }: { to: string }) {
  useEffect(() => navigate(to, { replace: true }), [to]);
  return null;
}
