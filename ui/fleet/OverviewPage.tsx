import { AlertTriangle, Wifi } from "lucide-react";
import { useT } from "../i18n";
import { Link } from "../shell/router";
import { PageHead } from "../shell/PageHead";
import { StatCards } from "../shell/StatCards";
import { useWorkspace } from "../workspace/state";
import { useFleet } from "./store";

export function OverviewPage() {
  const t = useT();
  const { drones, state } = useFleet();
  const { events } = useWorkspace();
  const online = drones.filter((d) => d.status === "online").length;
  const alerts = events.filter((a) => a.level === "warn" || a.level === "crit");
  const anyCrit = alerts.some((a) => a.level === "crit");
  return (
    <>
      <PageHead title={t("overview")} sub={t("overviewSub")} />
      <StatCards
        cards={[
          { icon: <Wifi size={20} />, value: online, label: t("online"), tone: "green", foot: <span className="stat-foot-text">{t("nTotal", { n: drones.length })}</span> },
          {
            icon: <AlertTriangle size={20} />,
            value: alerts.length,
            label: t("alerts"),
            tone: anyCrit ? "red" : alerts.length ? "amber" : "green",
            foot: (
              <Link to="/activity?tab=notifications" className="stat-link">
                {t("review")}
              </Link>
            ),
          },
        ]}
      />
      <section className="card panel">
        <div className="panel-head">
          <h2 className="panel-title">{t("fleetStatus")}</h2>
        </div>
        <p className="panel-empty">{drones.length ? t("nTotal", { n: drones.length }) : state === "sweeping" ? t("sweeping") : t("noDronesFound")}</p>
      </section>
    </>
  );
}
