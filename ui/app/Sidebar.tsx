import { Activity, LayoutGrid, Map as MapIcon, PanelLeftClose, PanelLeftOpen, Settings } from "lucide-react";
import { useT, type TextKey } from "../i18n";
import { Brand } from "../shell/Brand";
import { preloadRoute } from "./pages";
import { Link } from "../lib/router";
import { lazyPart } from "../lib/lazy";
import s from "./Sidebar.module.css";

// Only the desktop window offers updates: the prompt comes in a file of its own.
const DesktopUpdatePrompt = lazyPart(() => import("./UpdatePrompt").then((m) => m.DesktopUpdatePrompt));

const NAV: { to: string; key: TextKey; Icon: typeof Activity }[] = [
  { to: "/overview", key: "overview", Icon: LayoutGrid },
  { to: "/map", key: "map", Icon: MapIcon },
  { to: "/activity", key: "activity", Icon: Activity },
  { to: "/settings", key: "settings", Icon: Settings },
];

export function Sidebar(props: {
  path: string;
  collapsed: boolean;
  onToggle: () => void;
  /** Whether the side bar offers application updates. */
  updates: boolean;
}) {
  const t = useT();
  const { collapsed } = props;
  return (
    <nav className={`sidebar${collapsed ? ` ${s.collapsed}` : ""}`} aria-label="Main">
      <Link to="/overview" className={s["sidebar-brand"]} aria-label="NORVALE Vuzi">
        <Brand size={collapsed ? 28 : 26} wordmark={!collapsed} />
      </Link>
      <ul className={s["nav-list"]}>
        {NAV.map(({ to, key, Icon }) => (
          <li key={to} onPointerEnter={() => preloadRoute(to)} onFocus={() => preloadRoute(to)}>
            <Link to={to} className={`${s["nav-link"]}${props.path === to ? ` ${s.active}` : ""}`} aria-current={props.path === to ? "page" : undefined} title={t(key)}>
              <Icon size={19} className={s["nav-icon"]} />
              <span className={s["nav-text"]}>{t(key)}</span>
            </Link>
          </li>
        ))}
      </ul>
      <div className={s["sidebar-bottom"]}>
        {props.updates && <DesktopUpdatePrompt collapsed={collapsed} />}
        <button
          type="button"
          className={`${s["nav-link"]} ${s["collapse-btn"]}`}
          onClick={props.onToggle}
          title={collapsed ? t("expandSidebar") : t("collapseSidebar")}
          aria-label={collapsed ? t("expandSidebar") : t("collapseSidebar")}
          aria-expanded={!collapsed}
        >
          {collapsed ? <PanelLeftOpen size={19} className={s["nav-icon"]} /> : <PanelLeftClose size={19} className={s["nav-icon"]} />}
          <span className={s["nav-text"]}>{collapsed ? t("expandSidebar") : t("collapseSidebar")}</span>
        </button>
      </div>
    </nav>
  );
}
