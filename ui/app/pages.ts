// Every page comes in a file of its own: the first screen fetches only its own page, the
// others follow when their link is pointed at or the page is idle.

import { lazyPart } from "../lib/lazy";
import type { RoutePath } from "./routes";

export const SignInPage = lazyPart(() => import("../account/SignInPage").then((m) => m.SignInPage));
export const RegisterPage = lazyPart(() => import("../account/RegisterPage").then((m) => m.RegisterPage));
export const ForgotPage = lazyPart(() => import("../account/ForgotPage").then((m) => m.ForgotPage));
export const LegalPage = lazyPart(() => import("../account/LegalPage").then((m) => m.LegalPage));
export const InvitePage = lazyPart(() => import("../account/InvitePage").then((m) => m.InvitePage));
export const OverviewPage = lazyPart(() => import("./overview").then((m) => m.OverviewPage));
export const MapPage = lazyPart(() => import("../map/MapPage").then((m) => m.MapPage));
export const ActivityPage = lazyPart(() => import("../pages/ActivityPage").then((m) => m.ActivityPage));
export const SettingsPage = lazyPart(() => import("../pages/SettingsPage").then((m) => m.SettingsPage));

const BY_ROUTE: Record<RoutePath, { preload: () => Promise<unknown> }> = {
  "/login": SignInPage,
  "/register": RegisterPage,
  "/forgot-password": ForgotPage,
  "/legal/privacy": LegalPage,
  "/legal/terms": LegalPage,
  "/invite": InvitePage,
  "/overview": OverviewPage,
  "/map": MapPage,
  "/activity": ActivityPage,
  "/settings": SettingsPage,
};

/** Starts fetching the page of a route (a path the page does not know is let be). */
export function preloadRoute(path: string) {
  void BY_ROUTE[path as RoutePath]?.preload();
}

/** Fetches the pages of the signed-in routes once the page has a quiet moment. */
export function preloadSignedInPages(): () => void {
  const all = () => ["/overview", "/map", "/activity", "/settings"].forEach(preloadRoute);
  if (typeof window.requestIdleCallback === "function") {
    const h = window.requestIdleCallback(all, { timeout: 3000 });
    return () => window.cancelIdleCallback(h);
  }
  const h = window.setTimeout(all, 1500);
  return () => window.clearTimeout(h);
}
