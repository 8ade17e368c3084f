// The install flow: a build, an optional configuration and the drones (normal mode), or one
// build per updatable module for the drones with a pending update (update mode). Confirming
// starts the install job; the dialog then follows it until it is sent to the background.

import { useEffect, useMemo, useRef, useState } from "react";
import { Loader2, Plus } from "lucide-react";
import { useLang, useT, type T } from "../i18n";
import type { SettingsMap } from "../lib/contract";
import type { DroneRecord, ModuleId } from "../model/types";
import { recordActivity } from "../fleet/activity";
import { moduleInfo, pendingUpdate, type UpdateFacts } from "../fleet/flags";
import type { FlowViewProps } from "../fleet/flows";
import { usePageState, withPageState } from "../fleet/pageState";
import { ModuleIcon } from "../fleet/parts";
import { commandAddress } from "../fleet/records";
import { useFleet } from "../fleet/store";
import { settingsRead } from "../fleet/view";
import { Dialog } from "../shell/Dialog";
import { Select, type SelectOption } from "../shell/Select";
import { Switch } from "../shell/Switch";
import { shownName, useDroneNames } from "../workspace/names";
import { useWorkspace } from "../workspace/state";
import { Notice, TargetList } from "../ops/parts";
import { flipTick, isTicked, tickAll, type Ticks } from "../ops/operations";
import { configs as savedConfigs, filterSettings, openConfigEditor, readValues, useConfigs, type ConfigsSnapshot } from "../config";
import { buildEntries, buildOption, shownDate, type BuildEntry } from "./builds";
import { ClaimControl } from "./Claim";
import { claims, claimsApply, installJob, jobDrone, useClaims, useJob } from "./instance";
import type { JobRow } from "./job";
import { RowProgress } from "./Progress";
import { assign, openingSwitches, toggle, updateSections, type Switches, type UpdateTarget } from "./update";
import s from "./InstallFlow.module.css";
import partsCss from "../ops/parts.module.css";
import fleetPartsCss from "../fleet/parts.module.css";

const LOCALES = { EN: "en-US", UA: "uk-UA" } as const;

/** Online with a reachable route: a drone the flow can install. */
const usable = (d: DroneRecord) => d.status === "online" && commandAddress(d) !== null;

/** The active workspace holds the drone, so a build can be assigned to it (always, without a service). */
function useHeld(): (d: DroneRecord) => boolean {
  const claims = useClaims();
  return (d) => !claimsApply() || claims.claimed.has(d.uuid.toLowerCase());
}

interface Started {
  ids: string[];
  title: string;
  config: string | null;
}

export function InstallFlow({ flow, onClose }: FlowViewProps<"build">) {
  const t = useT();
  const snap = useFleet();
  const page = usePageState();
  const names = useDroneNames();
  const ws = useWorkspace();
  const [started, setStarted] = useState<Started | null>(null);

  const nameOf = (d: DroneRecord) => shownName(names, d);
  // The targets this page lists, in fleet order, with the page's local changes.
  const targets = useMemo(() => {
    const hidden = new Set(page.hidden);
    const wanted = new Set(flow.targets);
    return snap.drones.filter((d) => wanted.has(d.id) && !hidden.has(d.id)).map((d) => withPageState(d, page));
  }, [snap.drones, page, flow.targets]);
  const builds = useMemo(() => buildEntries(ws.builds), [ws.builds]);

  if (started) return <Running started={started} onClose={onClose} />;
  const props = { t, targets, builds, nameOf, onClose, onStarted: setStarted };
  return flow.update ? <UpdateMode {...props} facts={{ builds: ws.builds, installed: ws.installed }} /> : <NormalMode {...props} picking={flow.picking} wholeFleet={!!flow.wholeFleet} fleet={snap.drones} initial={flow.build} />;
}

interface ModeProps {
  t: T;
  targets: DroneRecord[];
  builds: BuildEntry[];
  nameOf: (d: DroneRecord) => string;
  onClose: () => void;
  onStarted: (s: Started) => void;
}

function Footer({ t, onClose, enabled, onConfirm, label }: { t: T; onClose: () => void; enabled: boolean; onConfirm: () => void; label: string }) {
  return (
    <>
      <button type="button" className="btn" onClick={onClose}>
        {t("cancel")}
      </button>
      <button type="button" className="btn primary" data-testid="install-confirm" disabled={!enabled} onClick={onConfirm}>
        {label}
      </button>
    </>
  );
}

const applies = (t: T, n: number) => (n === 1 ? t("appliesToOne") : t("appliesTo", { n }));

// ------------------------------------------------------------------ normal mode

type ConfigChoice = "own" | typeof NEW | `cfg:${string}` | `drone:${string}`;
const NEW = "new";

function NormalMode({ t, targets, builds, nameOf, onClose, onStarted, picking, wholeFleet, fleet, initial }: ModeProps & { picking: boolean; wholeFleet: boolean; fleet: DroneRecord[]; initial?: string }) {
  const lang = useLang();
  const configs = useConfigs();
  const [build, setBuild] = useState<string>(() => builds.find((b) => b.raw === initial)?.raw ?? builds[0]?.raw ?? "");
  const [choice, setChoice] = useState<ConfigChoice>("own");
  // Offered on the whole fleet, an install starts with nothing ticked: the operator picks.
  const [ticks, setTicks] = useState<Ticks>(() => tickAll(!(picking && wholeFleet)));
  const held = useHeld();
  // Another workspace may have taken a drone since the overview last asked.
  useEffect(() => {
    if (claimsApply()) void claims.refresh(targets.map((d) => d.uuid), true);
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const chosenBuild = builds.find((b) => b.raw === build) ?? builds[0] ?? null;
  const ticked = targets.filter((d) => usable(d) && held(d) && (!picking || isTicked(ticks, d.id)));
  const readDrones = fleet.filter(settingsRead).sort((a, b) => nameOf(a).localeCompare(nameOf(b)));

  const configOptions: SelectOption<ConfigChoice>[] = [
    { value: "own", label: targets.length === 1 ? t("keepOwnSettingsOne") : t("keepOwnSettings") },
    { value: NEW, label: t("newConfigOption"), icon: <Plus size={15} /> },
    ...configs.list.map(
      (c): SelectOption<ConfigChoice> => ({ value: `cfg:${c.id}`, label: c.name, group: t("configurations"), onEdit: () => editConfig(c.id), editLabel: t("editConfig") }),
    ),
    ...readDrones.map((d): SelectOption<ConfigChoice> => ({ value: `drone:${d.id}`, label: nameOf(d), group: t("groupDrones") })),
  ];
  const config = resolveChoice(choice, configs, readDrones, nameOf);

  // The editor's saved configuration becomes the choice; a removed one stops being it.
  const pick = (v: ConfigChoice) => {
    if (v === NEW) openConfigEditor({ onSaved: (e) => setChoice(`cfg:${e.id}`) });
    else setChoice(v);
  };
  const editConfig = (id: string) =>
    openConfigEditor({
      config: id,
      offerRemove: true,
      onSaved: (e) => setChoice(`cfg:${e.id}`),
      onRemoved: (e) => setChoice((c) => (c === `cfg:${e.id}` ? "own" : c)),
    });

  const confirm = () => {
    if (!chosenBuild || !ticked.length) return;
    const ids = ticked.map((d) => d.id);
    recordActivity({
      kind: "build",
      level: "ok",
      title: `${chosenBuild.name} → ${ticked.map(nameOf).join(", ")}`,
      detail: t("queuedFor", { action: t("installBuild"), n: ticked.length }),
      tags: [...ids, chosenBuild.name],
    });
    if (config) {
      recordActivity({
        kind: "config",
        level: "ok",
        title: `${config.name} → ${ticked.map(nameOf).join(", ")}`,
        detail: t("queuedFor", { action: t("shareConfig"), n: ticked.length }),
        tags: ids,
      });
    }
    installJob.start({
      build: chosenBuild.raw,
      config: config?.name ?? null,
      settings: config?.settings ?? null,
      drones: ticked.map((d) => jobDrone(d, nameOf(d))),
      source: config?.source ?? null,
    });
    onStarted({ ids: [...(config?.source && !ids.includes(config.source.id) ? [config.source.id] : []), ...ids], title: chosenBuild.name, config: config?.name ?? null });
  };

  return (
    <Dialog
      title={t("installBuild")}
      subtitle={applies(t, ticked.length)}
      onClose={onClose}
      className={s["install-flow"]}
      footer={<Footer t={t} onClose={onClose} enabled={!!chosenBuild && ticked.length > 0} onConfirm={confirm} label={t("install")} />}
    >
      <div className={partsCss["flow-stack"]}>
        <div className={partsCss["flow-group"]}>
          <span className={partsCss["flow-label"]} id="install-build-label">
            {t("chooseBuild")}
          </span>
          {builds.length ? (
            <Select<string>
              label={t("chooseBuild")}
              value={chosenBuild?.raw ?? ""}
              onChange={setBuild}
              options={builds.map((b) => ({
                value: b.raw,
                label: b.name,
                icon: <ModuleIcon id={b.module} />,
                badge: b.latest ? <span className={`pill blue ${s["build-latest"]}`}>{t("latest")}</span> : b.version !== b.raw ? <span className={`${s["build-version"]} mono`}>{b.version}</span> : undefined,
              }))}
            />
          ) : (
            <Notice tone="info">{t("noBuildsOffered")}</Notice>
          )}
          {chosenBuild && <BuildFacts entry={chosenBuild} locale={LOCALES[lang]} t={t} />}
        </div>
        <div className={partsCss["flow-group"]}>
          <span className={partsCss["flow-label"]}>{t("configChoice")}</span>
          <Select<ConfigChoice> label={t("configChoice")} value={config ? shownChoice(choice) : "own"} onChange={pick} options={configOptions} />
        </div>
        <TargetList
          testId="install-targets"
          locked={!picking}
          rows={targets.map((d) => {
            const online = usable(d);
            // An unclaimed drone would be refused its build: offer claiming it instead.
            const ok = online && held(d);
            const address = commandAddress(d);
            return {
              id: d.id,
              name: nameOf(d),
              sub: !online ? t("statusOffline") : ok ? d.id : t("notClaimed"),
              warn: online && !ok,
              disabled: !ok,
              checked: ok && (!picking || isTicked(ticks, d.id)),
              aside: online && !ok && address ? <ClaimControl uuid={d.uuid} address={address} name={nameOf(d)} /> : undefined,
            };
          })}
          onToggle={picking ? (id) => setTicks((s) => flipTick(s, id)) : undefined}
          onToggleAll={picking ? (on) => setTicks(tickAll(on)) : undefined}
        />
      </div>
    </Dialog>
  );
}

function BuildFacts({ entry, locale, t }: { entry: BuildEntry; locale: string; t: T }) {
  return (
    <div className={s["build-facts"]}>
      {entry.version !== entry.raw && (
        <span>
          {t("colVersion")} <span className="mono">{entry.version}</span>
        </span>
      )}
      <span>
        {t("colModules")} {entry.modules.map((m) => moduleInfo(m).name).join(", ")}
      </span>
      <span>
        {t("colReleased")} {shownDate(entry.released, locale)}
      </span>
      {entry.updated && (
        <span>
          {t("colUpdated")} {shownDate(entry.updated, locale)}
        </span>
      )}
    </div>
  );
}

interface ChosenConfig {
  name: string;
  settings: SettingsMap;
  source: { id: string; name: string } | null;
}

/** What a configuration choice carries: its name, its filtered settings and, for a drone, the drone. */
/** The choice as the list names it: a configuration saved moments ago under the id the service gave it since. */
const shownChoice = (choice: ConfigChoice): ConfigChoice => (choice.startsWith("cfg:") ? `cfg:${savedConfigs.current(choice.slice(4))}` : choice);

function resolveChoice(choice: ConfigChoice, saved: ConfigsSnapshot, drones: DroneRecord[], nameOf: (d: DroneRecord) => string): ChosenConfig | null {
  if (choice.startsWith("cfg:")) {
    // A configuration saved moments ago may have been given its service id since.
    const id = savedConfigs.current(choice.slice(4));
    const c = saved.list.find((x) => x.id === id);
    return c ? { name: c.name, settings: filterSettings(savedConfigs.settingsOf(c.id)), source: null } : null;
  }
  if (choice.startsWith("drone:")) {
    const d = drones.find((x) => `drone:${x.id}` === choice);
    if (!d) return null;
    const values = readValues(d) ?? {};
    const same = savedConfigs.equalTo(values);
    return { name: `${same?.name ?? d.config ?? ""} (${nameOf(d)})`, settings: filterSettings(values), source: { id: d.id, name: nameOf(d) } };
  }
  return null;
}

// ------------------------------------------------------------------ update mode

function UpdateMode({ t, targets, builds, nameOf, onClose, onStarted, facts }: ModeProps & { facts: UpdateFacts }) {
  const lang = useLang();
  const locale = LOCALES[lang];
  const drones = targets.filter(usable);
  const update: UpdateTarget[] = drones.map((d) => ({ id: d.id, modules: d.modules, pending: (["corvel", "wendra"] as ModuleId[]).filter((m) => pendingUpdate(d, facts, m)) }));
  const sections = updateSections(update);
  const [switches, setSwitches] = useState<Switches>(() => assign(sections, openingSwitches(sections, update), update).switches);
  const [chosen, setChosen] = useState<Partial<Record<ModuleId, string>>>({});
  const a = assign(sections, switches, update);
  const on = sections.filter((m) => a.switches.on.includes(m));
  const buildFor = (m: ModuleId) => {
    const list = builds.filter((b) => b.module === m);
    return list.find((b) => b.raw === chosen[m]) ?? list[0] ?? null;
  };
  const byId = new Map(drones.map((d) => [d.id, d]));
  const enabled = drones.length > 0 && on.length > 0 && on.every((m) => buildFor(m) !== null);

  const confirm = () => {
    if (!enabled) return;
    const ids: string[] = [];
    const labels: string[] = [];
    for (const m of on) {
      const b = buildFor(m)!;
      const mine = (a.drones[m] ?? []).map((id) => byId.get(id)!).filter(Boolean);
      if (!mine.length) continue;
      recordActivity({
        kind: "build",
        level: "ok",
        title: `${b.name} → ${mine.map(nameOf).join(", ")}`,
        detail: t("queuedFor", { action: t("installBuild"), n: mine.length }),
        tags: [...mine.map((d) => d.id), b.name],
      });
      installJob.start({ build: b.raw, config: null, settings: null, drones: mine.map((d) => jobDrone(d, nameOf(d))) });
      ids.push(...mine.map((d) => d.id));
      labels.push(b.name);
    }
    onStarted({ ids, title: labels.join(", "), config: null });
  };

  return (
    <Dialog
      title={targets.length === 1 ? t("updateDrone") : t("pendingUpdates")}
      subtitle={applies(t, drones.length)}
      onClose={onClose}
      className={s["install-flow"]}
      footer={<Footer t={t} onClose={onClose} enabled={enabled} onConfirm={confirm} label={t("install")} />}
    >
      <div className={partsCss["flow-stack"]}>
        <p className={`hint ${s["update-note"]}`}>{t("updateDroneSub")}</p>
        {!sections.length && <Notice tone="info">{t("nothingToUpdate")}</Notice>}
        {sections.map((m) => {
          const info = moduleInfo(m);
          const isOn = on.includes(m);
          const assigned = (a.drones[m] ?? []).map((id) => nameOf(byId.get(id)!));
          const list = builds.filter((b) => b.module === m);
          const b = buildFor(m);
          return (
            <section key={m} className={`${s["update-section"]}${isOn ? ` ${s.on}` : ""}`} data-module={m} aria-label={info.name}>
              <div className={s["update-head"]}>
                <span className={`mod-badge ${fleetPartsCss[`tone-${info.tone}`]}`}>
                  <ModuleIcon id={m} />
                  <span>{info.name}</span>
                </span>
                <span className={s["update-summary"]} title={assigned.join(", ")}>
                  {isOn && assigned.length ? assigned.join(", ") : t("boxOff")}
                </span>
                <Switch
                  label={info.name}
                  on={isOn}
                  disabled={isOn && on.length === 1}
                  onChange={() => setSwitches(assign(sections, toggle(a.switches, m), update).switches)}
                />
              </div>
              {isOn &&
                (list.length ? (
                  <Select<string>
                    label={t("chooseBuild")}
                    value={b?.raw ?? ""}
                    onChange={(v) => setChosen((c) => ({ ...c, [m]: v }))}
                    options={list.map((x) => ({ value: x.raw, label: buildOption(x, locale), badge: x.latest ? <span className={`pill blue ${s["build-latest"]}`}>{t("latest")}</span> : undefined }))}
                  />
                ) : (
                  <Notice tone="info">{t("noBuildsOffered")}</Notice>
                ))}
            </section>
          );
        })}
      </div>
    </Dialog>
  );
}

// ------------------------------------------------------------------ running

/** The job's rows of the drones this flow started, kept on show after they leave the job. */
function Running({ started, onClose }: { started: Started; onClose: () => void }) {
  const t = useT();
  const job = useJob();
  const last = useRef(new Map<string, JobRow>());
  for (const r of job.rows) if (started.ids.includes(r.id)) last.current.set(r.id, r);
  const rows = started.ids.map((id) => last.current.get(id)).filter((r): r is JobRow => !!r);
  const installing = rows.filter((r) => r.installing);
  const busy = rows.some((r) => r.installing && r.stage !== "done" && r.stage !== "failed");
  return (
    <Dialog
      title={t("installingTitle", { name: started.title })}
      subtitle={started.config ? t("installSubFrom", { n: installing.length, source: started.config }) : applies(t, installing.length)}
      onClose={onClose}
      className={s["install-flow"]}
      footer={
        <button type="button" className="btn primary" data-testid="install-background" onClick={onClose}>
          {busy && <Loader2 size={15} className="spin" aria-hidden />}
          {t("runInBackground")}
        </button>
      }
    >
      <ul className={s["job-rows"]} data-testid="install-job">
        {rows.map((r) => (
          <li key={r.id} className={s["job-row"]} data-drone={r.id}>
            <span className={s["job-name"]}>
              <span className={partsCss["target-name"]}>{r.name}</span>
              {r.source && <span className={`pill neutral ${s["job-source"]}`}>{t("configSource")}</span>}
            </span>
            <RowProgress row={r} />
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
