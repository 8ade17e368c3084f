import { useEffect, useMemo, useState } from "react";
import { useT } from "../i18n";
import { inDesktopWindow } from "../lib/bridge";
import type { ConnectionKind } from "../model/types";
import { PageHead } from "../shell/PageHead";
import { navigate } from "../lib/router";
import { useFleet } from "../fleet/store";
import { LazyMapView } from "./LazyMapView";
import { MapCard } from "./MapCard";
import { mapPageHeight } from "./geo";

function useMapPageHeight(): number {
  const measure = () => mapPageHeight(window.innerWidth, window.innerHeight, inDesktopWindow());
  const [h, setH] = useState(measure);
  useEffect(() => {
    const on = () => setH(measure());
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return h;
}

/** The map page: every drone of the fleet; the card's "Manage" goes to the drone on the overview. */
export function MapPage() {
  const t = useT();
  const { drones } = useFleet();
  const [selected, setSelected] = useState<string | null>(null);
  // Routes pinned from the card's chips belong to this page alone.
  const [routes, setRoutes] = useState<Record<string, ConnectionKind>>({});
  const height = useMapPageHeight();
  const found = selected ? drones.find((d) => d.id === selected) ?? null : null;
  const drone = useMemo(() => (found && routes[found.id] ? { ...found, access: routes[found.id] } : found), [found, routes]);
  // The card closes when its drone leaves the fleet.
  useEffect(() => {
    if (selected && !found) setSelected(null);
  }, [selected, found]);
  const card = drone && (
    <MapCard
      drone={drone}
      onClose={() => setSelected(null)}
      onManage={() => navigate("/overview?drone=" + encodeURIComponent(drone.id))}
      onRoute={(kind) => setRoutes((r) => ({ ...r, [drone.id]: kind }))}
    />
  );
  return (
    <>
      <PageHead title={t("map")} sub={t("mapSub")} />
      <LazyMapView drones={drones} selectedId={drone ? drone.id : null} onSelect={setSelected} height={height} controls layers card={card} />
    </>
  );
}
