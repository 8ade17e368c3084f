import { useT } from "../i18n";
import type { DroneRecord } from "../model/types";
import { Link } from "../shell/router";

export interface FleetMapSlotProps {
  /** The drones the map shows: the online ones. */
  drones: DroneRecord[];
  /** Opens a drone's drawer (the map card's "Manage"). */
  onManage: (id: string) => void;
}

/** The overview's "Fleet map" panel: its head and the area the map view fills. */
export function FleetMapSlot(_props: FleetMapSlotProps) {
  const t = useT();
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
      <div className="map-slot" data-testid="fleet-map-slot" />
    </section>
  );
}
