import { useEffect, useMemo } from "react";
import { Download, RotateCw } from "lucide-react";
import { useT } from "../i18n";
import { invoke } from "../lib/bridge";
import { useStore } from "../lib/store";
import { startUpdateChecks, UpdateController } from "./update";
import sidebarCss from "./Sidebar.module.css";

/** The prompt with a controller of its own, for as long as the side bar is shown. */
export function DesktopUpdatePrompt({ collapsed }: { collapsed: boolean }) {
  const ctl = useMemo(() => new UpdateController((c, a, e) => invoke(c, a, e)), []);
  return <UpdatePrompt ctl={ctl} collapsed={collapsed} />;
}

/** The side bar's application update prompt; its checks live as long as the page frame. */
export function UpdatePrompt({ ctl, collapsed }: { ctl: UpdateController; collapsed: boolean }) {
  const t = useT();
  const state = useStore(ctl.state);
  useEffect(() => startUpdateChecks(ctl), [ctl]);

  if (state.kind === "none") return null;
  if (state.kind === "downloading") {
    return (
      <div className="update-box" role="status" title={t("appUpdateDownloading")}>
        <div className={sidebarCss["update-line"]}>
          <Download size={16} />
          {!collapsed && <span className={sidebarCss["update-text"]}>{t("appUpdateDownloading")}</span>}
          {state.percent > 0 && <span className="update-pct mono">{state.percent}%</span>}
        </div>
        {state.percent > 0 && (
          <div className={sidebarCss["update-bar"]} aria-hidden="true">
            <div style={{ width: `${state.percent}%` }} />
          </div>
        )}
      </div>
    );
  }
  const restarting = state.kind === "restarting";
  const text = restarting ? t("appRestarting") : t("appRestartToUpdate");
  return (
    <button
      type="button"
      className="btn primary update-btn"
      disabled={restarting}
      title={t("appRestartToUpdate")}
      aria-label={collapsed ? text : undefined}
      onClick={() => void ctl.restart()}
    >
      <RotateCw size={16} className={restarting ? "spin" : undefined} />
      {!collapsed && <span>{text}</span>}
    </button>
  );
}
