import { Battery, Bell, Cable, Cpu, Layers, Package, Satellite, SlidersHorizontal } from "lucide-react";
import { useT } from "../i18n";
import type { ActivityRecord } from "../model/types";
import { Link } from "../lib/router";
import overviewCss from "./Overview.module.css";

const KIND_ICON: Record<string, typeof Bell> = {
  config: SlidersHorizontal,
  build: Package,
  maps: Layers,
  device: Cpu,
  link: Cable,
  starlink: Satellite,
  battery: Battery,
};

/** The page's latest activity: a glyph coloured by level, the title and the time. */
export function RecentActivity({ records }: { records: ActivityRecord[] }) {
  const t = useT();
  return (
    <section className={`card panel ${overviewCss["activity-panel"]}`} aria-labelledby="recent-activity-title">
      <div className="panel-head">
        <h2 className="panel-title" id="recent-activity-title">
          {t("recentActivity")}
        </h2>
        <Link to="/activity" className="link-btn">
          {t("viewAll")}
        </Link>
      </div>
      {records.length ? (
        <ul className={overviewCss["recent-list"]}>
          {records.map((r) => {
            const Icon = KIND_ICON[r.kind] ?? Bell;
            return (
              <li key={r.id} className="recent-item">
                <span className={`${overviewCss["recent-glyph"]} ${overviewCss[`level-${r.level}`]}`} aria-hidden>
                  <Icon size={15} />
                </span>
                <span className={overviewCss["recent-title"]} title={r.detail || r.title}>
                  {r.title}
                </span>
                <span className={`${overviewCss["recent-time"]} mono`}>{r.time}</span>
              </li>
            );
          })}
        </ul>
      ) : (
        <p className="panel-empty">{t("noActivityYet")}</p>
      )}
    </section>
  );
}
