// Pages and dialogs that the first screen does not need come in files of their own, fetched
// when first drawn, or earlier by `preload` (a pointer over a link to them, an idle moment).
// Until its file is in, a part draws nothing: a blank for the blink it takes is quieter than a
// spinner that flashes.

import { lazy, Suspense, type ComponentType, type ReactElement } from "react";

export interface LazyPart<P> {
  (props: P): ReactElement;
  /** Starts fetching the part's file; the same promise every time. */
  preload: () => Promise<unknown>;
}

export function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>): LazyPart<P> {
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const fetchPart = () => (loading ??= load().then((c) => ({ default: c })));
  const Lazy = lazy(fetchPart) as unknown as ComponentType<P>;
  const Part = (props: P) => (
    <Suspense fallback={null}>
      <Lazy {...props} />
    </Suspense>
  );
  Part.preload = fetchPart;
  return Part;
}
