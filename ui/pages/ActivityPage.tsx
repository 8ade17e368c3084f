import { useEffect, useMemo, useState } from "react";
import {
  Activity,
  AlertTriangle,
  BatteryMedium,
  Bell,
  Cloud,
  Cpu,
  Gamepad2,
  KeyRound,
  Map as MapIcon,
  Package,
  Plane,
  Satellite,
  Search,
  Settings2,
  SlidersHorizontal,
  Users,
  Wifi,
  type LucideIcon,
} from "lucide-react";
import { useLang, useT } from "../i18n";
import type { ActivityRecord } from "../model/types";
import { useUiState } from "../lib/storage";
import { PageHead } from "../shell/PageHead";
import { Select, type SelectOption } from "../shell/Select";
import { StatCards } from "../shell/StatCards";
import { Link, navigate, useLocation } from "../lib/router";
import { errorText } from "../workspace/client";
import { notifications, useNotifications } from "../workspace/notifications";
import { hasPermission } from "../workspace/policy";
import { fromNotification } from "../workspace/records";
import { usePolicy, useWorkspace, workspaceRecords } from "../workspace/state";
import { RANGES, SUBJECTS, dayFigures, feedList, filterFeed, parseRange, parseTab, shownDay, type Range, type Subject, type Tab } from "./activity";
import activityPageCss from "./ActivityPage.module.css";
import statCardsCss from "../shell/StatCards.module.css";
import overviewCss from "../fleet/Overview.module.css";

type Icon = LucideIcon;

const SUBJECT_ICON: Record<Subject, Icon> = {
  config: SlidersHorizontal,
  build: Package,
  maps: MapIcon,
  device: Cpu,
  link: Wifi,
  starlink: Satellite,
  battery: BatteryMedium,
  flight: Plane,
  control: Gamepad2,
  auth: KeyRound,
  member: Users,
  cloud: Cloud,
  system: Settings2,
};

const RANGE_LABEL = { today: "rangeToday", week: "rangeWeek", all: "rangeAll" } as const;
const WIDEN_LABEL = { week: "showRangeWeek", all: "showRangeAll" } as const;

/** The current time, taken again every minute so that "today" moves on at midnight. */
function useNow(everyMs = 60_000): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const id = window.setInterval(() => setNow(new Date()), everyMs);
    return () => window.clearInterval(id);
  }, [everyMs]);
  return now;
}

export function ActivityPage() {
  const t = useT();
  const lang = useLang();
  const ws = useWorkspace();
  const policy = usePolicy();
  const notices = useNotifications();
  const { query: params } = useLocation();
  const tab = parseTab(params.get("tab"));
  const [query, setQuery] = useUiState("activity.query", "");
  const [storedRange, setRange] = useUiState<string>("activity.range", "week");
  const range = parseRange(storedRange);
  const now = useNow();

  const noticeRecords = useMemo(() => notices.map((n) => fromNotification(n, ws.workspaces)), [notices, ws.workspaces]);
  const records = useMemo(() => workspaceRecords(ws), [ws.local, ws.events]); // eslint-disable-line react-hooks/exhaustive-deps
  const list = useMemo(() => feedList(noticeRecords, records), [noticeRecords, records]);
  const figures = dayFigures(list, now);
  const feed = filterFeed(list, { query, tab, range }, now);
  const unread = notices.filter((n) => !n.read);

  const setTab = (next: Tab) => navigate(next ? `/activity?tab=${next}` : "/activity", { replace: true });
  // The service out of reach (or failing) is told; a refusal by role is not a failure.
  const failed = ws.state === "error" || ws.unreachable !== null;
  const failure = failed ? t("activityUnreachable", { error: errorText(t, (ws.state === "error" ? ws.error : ws.unreachable) ?? "") }) : "";
  const mayRead = !policy.loaded || hasPermission(policy.myRole, "activity", policy.overrides);

  const subjectOptions: SelectOption<string>[] = [
    { value: "all", label: `${t("colSubject")}: ${t("all")}` },
    { value: "notifications", label: t("notificationsTab"), icon: <Bell size={15} /> },
    ...SUBJECTS.map((s) => {
      const I = SUBJECT_ICON[s.id];
      return { value: s.id, label: t(s.label), icon: <I size={15} /> };
    }),
  ];

  let empty: string;
  if (failed) empty = failure;
  else if (ws.state === "loading" || ws.state === "idle") empty = t("loadingEvents");
  else if (!mayRead && tab !== "notifications") empty = t("activityNotAllowed");
  else empty = t("noEventsMatch");

  return (
    <>
      <PageHead title={t("activity")} sub={t("activitySub")} />
      {failed && (
        <div className={activityPageCss["activity-note"]} role="alert">
          <AlertTriangle size={18} aria-hidden="true" />
          <span className={activityPageCss["activity-note-text"]}>{failure}</span>
          <Link to="/settings" className="link-btn">
            {t("openSettings")}
          </Link>
        </div>
      )}
      <StatCards
        cards={[
          {
            icon: <AlertTriangle size={20} />,
            value: figures.alerts,
            label: t("needsAttention"),
            tone: figures.critical ? "red" : figures.alerts ? "amber" : "green",
            foot: <span className={statCardsCss["stat-foot-text"]}>{t("nCritical", { n: figures.critical })}</span>,
          },
          {
            icon: <Bell size={20} />,
            value: figures.notices,
            label: t("notifications"),
            tone: "violet",
            foot: (
              <button type="button" className={`link-btn ${statCardsCss["stat-link"]}`} onClick={() => setTab("notifications")}>
                {t("review")}
              </button>
            ),
          },
          {
            icon: <Activity size={20} />,
            value: figures.events,
            label: t("eventsToday"),
            tone: "blue",
            foot: figures.lastTime ? <span className={statCardsCss["stat-foot-text"]}>{t("lastAt", { time: figures.lastTime })}</span> : undefined,
          },
          {
            icon: <Package size={20} />,
            value: figures.builds,
            label: t("buildsInstalled"),
            tone: "green",
            foot: <span className={statCardsCss["stat-foot-text"]}>{t("today")}</span>,
          },
        ]}
      />
      <section className={`card panel ${overviewCss["activity-panel"]}`} aria-labelledby="activity-feed-title">
        <div className="panel-head activity-head">
          <h2 className="panel-title" id="activity-feed-title">
            {t("activityFeed")}
          </h2>
          {tab === "notifications" && unread.length > 0 && (
            <button type="button" className="link-btn" onClick={() => notifications.markRead(unread.map((n) => n.id))}>
              {t("markAllRead")}
            </button>
          )}
        </div>
        <div className={activityPageCss["activity-tools"]}>
          <div className={activityPageCss["activity-search"]}>
            <Search size={16} className={activityPageCss["activity-search-icon"]} aria-hidden="true" />
            <input
              type="search"
              className={`input ${activityPageCss["activity-search-input"]}`}
              value={query}
              placeholder={t("searchFleet")}
              aria-label={t("searchFleet")}
              onChange={(e) => setQuery(e.target.value)}
            />
          </div>
          <Select<string> label={t("colSubject")} value={tab ?? "all"} options={subjectOptions} onChange={(v) => setTab(parseTab(v))} className={activityPageCss["activity-subject"]} />
          <Select<Range>
            label={t("colRange")}
            value={range}
            options={RANGES.map((r) => ({ value: r, label: t(RANGE_LABEL[r]) }))}
            onChange={(v) => setRange(v)}
            className={activityPageCss["activity-range"]}
          />
        </div>
        {feed.shown.length === 0 ? (
          <p className={`panel-empty ${activityPageCss["activity-empty"]}`}>{empty}</p>
        ) : (
          <ul className={activityPageCss["activity-list"]} aria-label={t("activityFeed")}>
            {feed.shown.map((r) => (
              <ActivityRow key={r.id} rec={r} lang={lang} />
            ))}
          </ul>
        )}
        {feed.widen && (
          <button type="button" className={`link-btn ${activityPageCss["activity-widen"]}`} onClick={() => setRange(feed.widen!.range)}>
            {t(WIDEN_LABEL[feed.widen.range as "week" | "all"], { n: feed.widen.count })}
          </button>
        )}
      </section>
    </>
  );
}

function ActivityRow({ rec, lang }: { rec: ActivityRecord; lang: "EN" | "UA" }) {
  const I: Icon = rec.notice ? Bell : (SUBJECT_ICON[rec.kind as Subject] ?? Settings2);
  return (
    <li data-level={rec.level} className={`activity-row ${activityPageCss[`level-${rec.level}`]}${rec.notice ? " notice" : ""}${rec.notice && !rec.read ? ` ${activityPageCss.unread}` : ""}`}>
      <span className={`${activityPageCss["activity-icon"]} ${activityPageCss[`level-${rec.level}`]}`} aria-hidden="true">
        <I size={17} />
      </span>
      <div className={activityPageCss["activity-main"]}>
        <div className="activity-title">
          <span className={`${activityPageCss["level-dot"]} ${activityPageCss[`level-${rec.level}`]}`} aria-hidden="true" />
          <span>{rec.title}</span>
        </div>
        {rec.detail && <div className="activity-detail">{rec.detail}</div>}
        {rec.tags.length > 0 && (
          <div className={activityPageCss["activity-tags"]}>
            {rec.tags.map((tag, i) => (
              <span key={i} className={activityPageCss["activity-tag"]}>
                {tag}
              </span>
            ))}
          </div>
        )}
      </div>
      <div className={activityPageCss["activity-when"]}>
        <span className="mono">{rec.time}</span>
        <span className={activityPageCss["activity-date"]}>{shownDay(rec.at, rec.date, lang)}</span>
      </div>
    </li>
  );
}
