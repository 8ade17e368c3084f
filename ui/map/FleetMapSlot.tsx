import { useEffect, useState } from "react";
import { useT } from "../i18n";
import type { MapPanelProps } from "../fleet/slots";
import { Link } from "../lib/router";
import { LazyMapView } from "./LazyMapView";
import { MapCard } from "./MapCard";
import overviewCss from "../fleet/Overview.module.css";

/** The overview's "Fleet map" panel: the online drones on the map, with the card of the one selected. */
export function FleetMapSlot({ drones, onManage }: MapPanelProps) {
  const t = useT();
  const [selected, setSelected] = useState<string | null>(null);
  const drone = selected ? drones.find((d) => d.id === selected) ?? null : null;
  // The card closes when its drone leaves the panel.
  useEffect(() => {
    if (selected && !drone) setSelected(null);
  }, [selected, drone]);
  const card = drone && (
    <MapCard
      drone={drone}
      onClose={() => setSelected(null)}
      onManage={() => {
        setSelected(null);
        onManage(drone.id);
      }}
    />
  );
  return (
    <section className="card panel map-panel" aria-labelledby="fleet-map-title">
      <div className="panel-head">
        <div>
          <h2 className="panel-title" id="fleet-map-title">
            {t("fleetMap")}
          </h2>
          <p className="panel-sub">{t("fleetMapSub")}</p>
        </div>
        <Link to="/map" className="link-btn">
          {t("viewAll")}
        </Link>
      </div>
      <div className="map-slot" data-testid="fleet-map-slot">
        <LazyMapView drones={drones} selectedId={drone ? drone.id : null} onSelect={setSelected} height="100%" controls />
      </div>
      {/* Under the panel's small map rather than over it, so the fleet stays in view. */}
      {card && <div className={overviewCss["map-panel-card"]}>{card}</div>}
    </section>
  );
}
