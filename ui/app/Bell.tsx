import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { AlertOctagon, AlertTriangle, Bell as BellIcon, CheckCircle2, Info, Megaphone, Users } from "lucide-react";
import { useT } from "../i18n";
import { activityDate, activityTime } from "../lib/dates";
import { bellAlerts } from "./alerts";
import { usePrefs } from "../shell/prefs";
import { navigate } from "../lib/router";
import type { Notification } from "../model/service";
import { notifications, useNotifications } from "../workspace/notifications";
import { useWorkspace, workspaceRecords } from "../workspace/state";
import s from "./Bell.module.css";

const LEVEL_ICON = { crit: AlertOctagon, warn: AlertTriangle, info: Info, ok: CheckCircle2 } as const;

/** A notice's local date and time, e.g. "Dec 15, 2026 09:41". */
function noticeWhen(at: string): string {
  const ms = Date.parse(at);
  if (!Number.isFinite(ms)) return "";
  const d = new Date(ms);
  return `${activityDate(d)} ${activityTime(d)}`;
}

/** The notification bell: today's alerts and the workspace's notices. */
export function Bell() {
  const t = useT();
  const ws = useWorkspace();
  const notices = useNotifications();
  const { alertLevel } = usePrefs();
  const [open, setOpen] = useState(false);
  const [maxH, setMaxH] = useState(400);
  const wrap = useRef<HTMLDivElement>(null);
  const btn = useRef<HTMLButtonElement>(null);

  const alerts = bellAlerts(workspaceRecords(ws), alertLevel);
  const unread = notices.filter((n) => !n.read).length;
  const count = alerts.length + unread;

  useLayoutEffect(() => {
    if (!open) return;
    const fit = () => {
      const r = btn.current?.getBoundingClientRect();
      if (r) setMaxH(Math.max(160, window.innerHeight - r.bottom - 18));
    };
    fit();
    window.addEventListener("resize", fit);
    return () => window.removeEventListener("resize", fit);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!wrap.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        setOpen(false);
        btn.current?.focus();
      }
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const noticeIcon = (n: Notification) => (n.kind === "invitation" || n.kind === "member" ? <Users size={16} /> : <Megaphone size={16} />);

  return (
    <div className={s.bell} ref={wrap}>
      <button ref={btn} type="button" className="icon-btn" aria-label={t("notifications")} title={t("notifications")} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <BellIcon size={19} />
        {count > 0 && <span className={`${s.badge} mono`}>{count}</span>}
      </button>
      {open && (
        <div className={s["bell-panel"]} data-no-drag role="dialog" aria-label={t("notifications")} style={{ maxHeight: maxH }}>
          <div className={s["bell-head"]}>
            <b>{t("notifications")}</b>
            {unread > 0 && (
              <button type="button" className="link-btn" onClick={() => notifications.markRead(notices.filter((n) => !n.read).map((n) => n.id))}>
                {t("markAllRead")}
              </button>
            )}
          </div>
          <div className={s["bell-scroll"]}>
            {notices.length === 0 && alerts.length === 0 && <div className={s["bell-empty"]}>{t("alertsNone")}</div>}
            {notices.map((n) => (
              <div key={n.id} className={`bell-row${n.read ? "" : ` ${s.unread}`}`} data-unread={n.read ? undefined : ""}>
                <span className={`${s["bell-icon"]} violet`}>{noticeIcon(n)}</span>
                <span className={s["bell-main"]}>
                  <span className={s["bell-title"]}>{n.title}</span>
                  <span className={`${s["bell-meta"]} mono`}>{noticeWhen(n.at)}</span>
                </span>
              </div>
            ))}
            {alerts.map((a) => {
              const Icon = LEVEL_ICON[a.level];
              return (
                <div key={a.id} className={`bell-row alert level-${a.level}`}>
                  <span className={`${s["bell-icon"]} ${s[`level-${a.level}`]}`}>
                    <Icon size={16} />
                  </span>
                  <span className={s["bell-main"]}>
                    <span className={s["bell-title"]}>{a.title}</span>
                    <span className={`${s["bell-meta"]} mono`}>{a.time}</span>
                  </span>
                </div>
              );
            })}
          </div>
          <button
            type="button"
            className={`${s["bell-foot"]} link-btn`}
            onClick={() => {
              setOpen(false);
              navigate("/activity?tab=notifications");
            }}
          >
            {t("viewAll")}
          </button>
        </div>
      )}
    </div>
  );
}
