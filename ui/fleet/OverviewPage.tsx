import { useEffect, useState } from "react";
import { AlertTriangle, Plus, Wifi } from "lucide-react";
import { useT } from "../i18n";
import { Link, navigate, useLocation } from "../shell/router";
import { PageHead } from "../shell/PageHead";
import { StatCards } from "../shell/StatCards";
import { useWorkspace } from "../workspace/state";
import { AddDroneDialog } from "./AddDroneDialog";
import { DroneDrawer } from "./DroneDrawer";
import { useFleet } from "./store";

export function OverviewPage() {
  const t = useT();
  const { drones, state } = useFleet();
  const { events } = useWorkspace();
  const online = drones.filter((d) => d.status === "online").length;
  const alerts = events.filter((a) => a.level === "warn" || a.level === "crit");
  const anyCrit = alerts.some((a) => a.level === "crit");
  const [adding, setAdding] = useState(false);
  const { query } = useLocation();
  const asked = query.get("drone");
  const [open, setOpen] = useState<string | null>(null);
  // "?drone=ID" opens that drone's drawer; the query leaves the address either way.
  useEffect(() => {
    if (asked === null) return;
    setOpen(drones.some((d) => d.id === asked) ? asked : null);
    navigate("/overview", { replace: true });
  }, [asked, drones]);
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
          <button type="button" className="btn primary icon-only-narrow" data-testid="add-drone" aria-label={t("addDrone")} onClick={() => setAdding(true)}>
            <Plus size={16} />
            <span>{t("addDrone")}</span>
          </button>
        </div>
        <p className="panel-empty">{drones.length ? t("nTotal", { n: drones.length }) : state === "sweeping" ? t("sweeping") : t("noDronesFound")}</p>
      </section>
      {adding && <AddDroneDialog onClose={() => setAdding(false)} />}
      {open && <DroneDrawer id={open} onClose={() => setOpen(null)} />}
    </>
  );
}
