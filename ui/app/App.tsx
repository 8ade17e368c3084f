import { useEffect, type ReactNode } from "react";
import { bridge, isHandheld } from "../lib/bridge";
import { prefs } from "../shell/prefs";
import { Redirect, ScrollToTop, useLocation } from "../lib/router";
import { isSignInPage, resolveRoute } from "./routes";
import { useSession } from "../workspace/session";
import { Sidebar } from "./Sidebar";
import { useUiState } from "../lib/storage";
import { Toast } from "../shell/Toast";
import { TopBar } from "./TopBar";
import { WindowBar } from "./WindowBar";
import { ActivityPage, ForgotPage, InvitePage, LegalPage, MapPage, OverviewPage, RegisterPage, SettingsPage, SignInPage, preloadSignedInPages } from "./pages";
import { ConfigEditorHost } from "../config/editorHost";
import type { PublicRoute } from "./routes";
import sidebarCss from "./Sidebar.module.css";
import topBarCss from "./TopBar.module.css";

function Frame({ path, children }: { path: string; children: ReactNode }) {
  const [collapsed, setCollapsed] = useUiState("sidebar.collapsed", false);
  const desktop = bridge().kind === "desktop";
  const handheld = isHandheld();
  // The update prompt exists only in the desktop window on a desktop.
  const updates = desktop && !handheld;
  // The fleet's warnings go on record whichever signed-in page is shown.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let left = false;
    void import("../fleet/warningsWatch").then((m) => {
      if (!left) stop = m.startFleetWarnings();
    });
    return () => {
      left = true;
      stop?.();
    };
  }, []);
  useEffect(() => preloadSignedInPages(), []);
  return (
    <div className={`${sidebarCss.frame}${collapsed ? " sidebar-collapsed" : ""}`}>
      <Sidebar path={path} collapsed={collapsed} onToggle={() => setCollapsed(!collapsed)} updates={updates} />
      <div className={topBarCss["frame-main"]}>
        <TopBar desktop={desktop} />
        <main className="page">{children}</main>
      </div>
      <ConfigEditorHost />
    </div>
  );
}

/** Sign-in pages keep "system" light while they are shown. */
function PinLight({ children }: { children: ReactNode }) {
  useEffect(() => {
    prefs.setPinLight(true);
    return () => prefs.setPinLight(false);
  }, []);
  return <>{children}</>;
}

function publicPage(path: PublicRoute) {
  switch (path) {
    case "/login":
      return <SignInPage />;
    case "/register":
      return <RegisterPage />;
    case "/forgot-password":
      return <ForgotPage />;
    case "/legal/privacy":
      return <LegalPage doc="privacy" />;
    case "/legal/terms":
      return <LegalPage doc="terms" />;
    case "/invite":
      return <InvitePage />;
  }
}

export function App() {
  const { path } = useLocation();
  const session = useSession();
  const res = resolveRoute(path, session !== null);
  const desktop = bridge().kind === "desktop";
  // Dialogs and drawers are portalled to the body: they learn about the bar from the root.
  useEffect(() => {
    document.documentElement.classList.toggle("with-winbar", desktop);
  }, [desktop]);
  let content: ReactNode;
  if (res.kind === "redirect") content = <Redirect to={res.to} />;
  else if (isSignInPage(res.path)) content = <PinLight>{publicPage(res.path)}</PinLight>;
  else {
    const page =
      res.path === "/overview" ? <OverviewPage /> :
      res.path === "/map" ? <MapPage /> :
      res.path === "/activity" ? <ActivityPage /> : <SettingsPage />;
    content = <Frame path={res.path}>{page}</Frame>;
  }
  return (
    <div className={`app${desktop ? " has-winbar" : ""}`}>
      {desktop && <WindowBar handheld={isHandheld()} />}
      <ScrollToTop path={path} />
      <div className="app-body">{content}</div>
      <Toast />
    </div>
  );
}
