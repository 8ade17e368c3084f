import { useT } from "../i18n";
import { Copyable } from "../shell/Copyable";
import { Drawer } from "../shell/Dialog";
import { shownName, useDroneNames } from "../workspace/names";
import { useFleet } from "./store";

/** One drone's details, opened by its record id. */
export function DroneDrawer({ id, onClose }: { id: string; onClose: () => void }) {
  const t = useT();
  const { drones } = useFleet();
  const names = useDroneNames();
  const d = drones.find((x) => x.id === id);
  if (!d) return null;
  const located = !(d.lat === 0 && d.lng === 0);
  return (
    <Drawer title={shownName(names, d)} subtitle={<span className="mono">{d.id}</span>} onClose={onClose}>
      <dl className="facts">
        <dt>{t("colStatus")}</dt>
        <dd>
          <span className={`pill ${d.status === "online" ? "green" : ""}`}>{d.status === "online" ? t("online") : t("statusOffline")}</span>
        </dd>
        <dt>{t("colConnections")}</dt>
        <dd className="facts-list">
          {d.connections.map((c) => (
            <Copyable key={c.kind} value={c.address} />
          ))}
        </dd>
        {located && (
          <>
            <dt>{t("coordinates")}</dt>
            <dd>
              <Copyable value={`${d.lat.toFixed(4)}, ${d.lng.toFixed(4)}`} what={t("coordinates")} />
            </dd>
          </>
        )}
      </dl>
    </Drawer>
  );
}
