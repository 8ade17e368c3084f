import { useEffect, useId, useMemo, useRef, useState } from "react";
import { Package, Plane, Search } from "lucide-react";
import { useT } from "../i18n";
import { useKnownFleet } from "../fleet/store";
import { searchBuilds, searchDrones } from "../fleet/search";
import { openFlow } from "../fleet/flows";
import { pageState } from "../fleet/pageState";
import { buildEntries } from "../install/builds";
import { useWorkspace } from "../workspace/state";
import { shownName, useDroneNames } from "../workspace/names";
import { navigate } from "../lib/router";
import s from "./GlobalSearch.module.css";

/** The top bar's search over the fleet. */
export function GlobalSearch() {
  const t = useT();
  const { drones } = useKnownFleet();
  const names = useDroneNames();
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const [hi, setHi] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const listId = useId();
  const q = query.trim();
  const ws = useWorkspace();
  const builds = useMemo(() => buildEntries(ws.builds), [ws.builds]);
  // Drones first, then builds; at most 8 together, keeping room for up to 3 builds.
  const results = useMemo<Result[]>(() => {
    const foundBuilds = searchBuilds(builds, query, 3);
    const found: Result[] = searchDrones(drones, names, query, 8 - foundBuilds.length).map((d) => ({ kind: "drone", key: d.uuid, id: d.id, title: shownName(names, d), sub: [d.id, d.group].join(" · ") }));
    for (const b of foundBuilds) found.push({ kind: "build", key: "build:" + b.raw, id: b.raw, title: b.name, sub: [b.version, b.released].filter(Boolean).join(" · ") });
    return found;
  }, [drones, names, builds, query]);

  useEffect(() => setHi(0), [query]);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  const go = (r: Result) => {
    setOpen(false);
    setQuery("");
    input.current?.blur();
    if (r.kind === "drone") {
      navigate("/overview?drone=" + encodeURIComponent(r.id));
      return;
    }
    // A build opens the install flow with that build chosen, the operator picking the drones.
    navigate("/overview");
    const hidden = new Set(pageState.get().hidden);
    openFlow({ kind: "build", targets: drones.filter((d) => !hidden.has(d.id)).map((d) => d.id), picking: true, update: false, build: r.id });
  };

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setOpen(true);
      setHi((h) => Math.min(results.length - 1, h + 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setHi((h) => Math.max(0, h - 1));
    } else if (e.key === "Enter") {
      if (open && results[hi]) {
        e.preventDefault();
        go(results[hi]);
      }
    } else if (e.key === "Escape") {
      setOpen(false);
    }
  };

  const showList = open && q.length > 0;
  return (
    <div className={s.search} ref={box}>
      <Search size={16} className={s["search-icon"]} />
      <input
        ref={input}
        className={`input ${s["search-input"]}`}
        type="search"
        role="combobox"
        aria-expanded={showList}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={showList && results[hi] ? `${listId}-${hi}` : undefined}
        aria-label={t("searchFleet")}
        placeholder={t("searchFleet")}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onKeyDown={onKey}
      />
      {showList && (
        <div className={s["search-results"]} data-no-drag id={listId} role="listbox" aria-label={t("searchFleet")}>
          {results.length === 0 && <div className={s["search-empty"]}>{t("searchNoResults", { q })}</div>}
          {results.map((r, i) => (
            <div
              key={r.key}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === hi}
              className={`${s["search-row"]}${i === hi ? ` ${s.hi}` : ""}`}
              onMouseEnter={() => setHi(i)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => go(r)}
            >
              <span className={s["search-row-icon"]}>{r.kind === "drone" ? <Plane size={16} /> : <Package size={16} />}</span>
              <span className={s["search-row-main"]}>
                <b>{r.title}</b>
                {r.sub && <span className={`${s["search-row-sub"]} mono`}>{r.sub}</span>}
              </span>
              <span className={s["search-kind"]}>{t(r.kind === "drone" ? "searchKind_drone" : "searchKind_build")}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

interface Result {
  kind: "drone" | "build";
  key: string;
  /** The drone's record id, or the build's name as given. */
  id: string;
  title: string;
  sub: string;
}
