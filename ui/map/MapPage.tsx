import { useEffect, useState } from "react";
import { useT } from "../i18n";
import { inDesktopWindow } from "../lib/bridge";
import { PageHead } from "../shell/PageHead";
import { useFleet } from "../fleet/store";
import { LazyMapView } from "./LazyMapView";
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

/** The map page: every drone of the fleet. */
export function MapPage() {
  const t = useT();
  const { drones } = useFleet();
  const [selected, setSelected] = useState<string | null>(null);
  const height = useMapPageHeight();
  const drone = selected ? drones.find((d) => d.id === selected) ?? null : null;
  // The card closes when its drone leaves the fleet.
  useEffect(() => {
    if (selected && !drone) setSelected(null);
  }, [selected, drone]);
  return (
    <>
      <PageHead title={t("map")} sub={t("mapSub")} />
      <LazyMapView drones={drones} selectedId={drone ? drone.id : null} onSelect={setSelected} height={height} controls layers />
    </>
  );
}
