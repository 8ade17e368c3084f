import { useState } from "react";
import { AlertTriangle, Download, Plus, Wifi } from "lucide-react";
import { useT, setLang, useLang, type Lang } from "../../i18n";
import { droneName, useShellData } from "../data";
import { Dialog, Drawer } from "../Dialog";
import { Copyable } from "../Copyable";
import { invoke } from "../bridge";
import { prefs, usePrefs, type Theme } from "../prefs";
import { Link, navigate } from "../router";
import { Select } from "../Select";
import { StatCards } from "../StatCards";
import { SAMPLE_BUILDS } from "../sample";

// The pages' heads. Their bodies come with the fleet, map, activity and settings work.

function Head({ title, sub, children }: { title: string; sub: string; children?: React.ReactNode }) {
  return (
    <div className="page-head">
      <div>
        <h1 className="page-title">{title}</h1>
        <p className="page-sub">{sub}</p>
      </div>
      {children && <div className="page-head-actions">{children}</div>}
    </div>
  );
}

const HOST_RE = /^(?:(?:25[0-5]|2[0-4]\d|1?\d?\d)(?:\.(?:25[0-5]|2[0-4]\d|1?\d?\d)){3}|(?=.{1,253}$)(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)*)$/i;

function AddDroneDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const [host, setHost] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const trimmed = host.trim();
  const invalid = trimmed !== "" && !HOST_RE.test(trimmed);
  const submit = async () => {
    if (!trimmed || invalid) return;
    setBusy(true);
    setError(null);
    try {
      await invoke("discover_drone", { address: trimmed });
      onClose();
    } catch (e) {
      setError(t("droneDiscoveryFailed", { error: String(e) }));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      title={t("addDrone")}
      subtitle={t("addDroneSub")}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            {t("cancel")}
          </button>
          <button type="button" className="btn primary" disabled={!trimmed || invalid || busy} onClick={submit}>
            {busy ? t("connectingDrone") : t("addDrone")}
          </button>
        </>
      }
    >
      <div className="field">
        <label htmlFor="add-drone-host">{t("publicAddress")}</label>
        <input
          id="add-drone-host"
          className="input mono"
          placeholder="drone-7.example.net"
          value={host}
          onChange={(e) => setHost(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && void submit()}
          aria-invalid={invalid || undefined}
        />
        <div className={`hint${invalid || error ? " error" : ""}`} role={error ? "alert" : undefined}>
          {error ?? (invalid ? t("invalidPublicAddress") : t("publicAddressHint"))}
        </div>
      </div>
    </Dialog>
  );
}

function DroneDrawer({ id }: { id: string }) {
  const t = useT();
  const { drones } = useShellData();
  const d = drones.find((x) => x.id === id);
  const close = () => navigate("/overview", { replace: true });
  if (!d) return null;
  return (
    <Drawer title={droneName(d)} subtitle={<span className="mono">{d.shortId}</span>} onClose={close}>
      <dl className="facts">
        <dt>{t("colStatus")}</dt>
        <dd>
          <span className={`pill ${d.status === "online" ? "green" : ""}`}>{d.status === "online" ? t("online") : t("statusOffline")}</span>
        </dd>
        <dt>{t("serialNumber")}</dt>
        <dd>
          <Copyable value={d.serial} what={t("serialNumber")} />
        </dd>
        <dt>{t("colConnections")}</dt>
        <dd className="facts-list">
          {d.routes.map((r) => (
            <Copyable key={r.address} value={r.address} />
          ))}
        </dd>
        <dt>{t("currentBuild")}</dt>
        <dd className="mono">{d.build}</dd>
      </dl>
    </Drawer>
  );
}

export function OverviewPage({ query }: { query: URLSearchParams }) {
  const t = useT();
  const { drones, activity } = useShellData();
  const [adding, setAdding] = useState(false);
  const online = drones.filter((d) => d.status === "online").length;
  const alerts = activity.filter((a) => !a.notice && (a.level === "warn" || a.level === "crit"));
  const anyCrit = alerts.some((a) => a.level === "crit");
  const latest = new Set(
    (["corvel", "wendra"] as const).map(
      (m) => SAMPLE_BUILDS.filter((b) => b.module === m && b.released).sort((a, b) => (b.released! > a.released! ? 1 : -1))[0]?.name,
    ),
  );
  const pending = drones.length ? drones.filter((d) => !latest.has(d.build)).length : 0;
  const droneId = query.get("drone");
  return (
    <>
      <Head title={t("overview")} sub={t("overviewSub")} />
      <StatCards
        cards={[
          { icon: <Wifi size={20} />, value: online, label: t("online"), tone: "green", foot: <span className="stat-foot-text">{t("nTotal", { n: drones.length })}</span> },
          {
            icon: <AlertTriangle size={20} />,
            value: alerts.length,
            label: t("alerts"),
            tone: anyCrit ? "red" : alerts.length ? "amber" : "green",
            foot: <Link to="/activity?tab=notifications" className="stat-link">{t("review")}</Link>,
          },
          { icon: <Download size={20} />, value: pending, label: t("pendingUpdates"), tone: "blue", foot: <button type="button" className="btn small" disabled={pending === 0}>{t("updateNow")}</button> },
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
        <p className="panel-empty">{drones.length ? t("showing", { n: drones.length, total: drones.length }) : t("sweeping")}</p>
      </section>
      {adding && <AddDroneDialog onClose={() => setAdding(false)} />}
      {droneId && <DroneDrawer id={droneId} />}
    </>
  );
}

export function MapPage() {
  const t = useT();
  return <Head title={t("map")} sub={t("mapSub")} />;
}

export function ActivityPage() {
  const t = useT();
  return <Head title={t("activity")} sub={t("activitySub")} />;
}

export function SettingsPage() {
  const t = useT();
  const { theme } = usePrefs();
  const lang = useLang();
  return (
    <>
      <Head title={t("settings")} sub={t("settingsSub")} />
      <section className="card panel">
        <div className="panel-head">
          <h2 className="panel-title">{t("preferences")}</h2>
        </div>
        <div className="pref-row">
          <div className="pref-text">
            <div className="pref-name">{t("theme")}</div>
            <div className="hint">{t("themeSub")}</div>
          </div>
          <Select<Theme>
            label={t("theme")}
            value={theme}
            onChange={(v) => prefs.setTheme(v)}
            className="pref-select"
            options={[
              { value: "light", label: t("themeLight") },
              { value: "dark", label: t("themeDark") },
              { value: "system", label: t("themeSystem") },
            ]}
          />
        </div>
        <div className="pref-row">
          <div className="pref-text">
            <div className="pref-name">{t("language")}</div>
          </div>
          <Select<Lang>
            label={t("language")}
            value={lang}
            onChange={(v) => setLang(v)}
            className="pref-select"
            options={[
              { value: "UA", label: "Українська" },
              { value: "EN", label: "English" },
            ]}
          />
        </div>
      </section>
    </>
  );
}
