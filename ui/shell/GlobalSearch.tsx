import { useEffect, useId, useMemo, useRef, useState } from "react";
import { Plane, Search } from "lucide-react";
import { useT } from "../i18n";
import { useKnownFleet } from "../fleet/store";
import { searchDrones } from "../fleet/search";
import { shownName, useDroneNames } from "../workspace/names";
import { navigate } from "./router";
import "./GlobalSearch.css";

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
  const results = useMemo(() => searchDrones(drones, names, query), [drones, names, query]);

  useEffect(() => setHi(0), [query]);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  const go = (id: string) => {
    setOpen(false);
    setQuery("");
    input.current?.blur();
    navigate("/overview?drone=" + encodeURIComponent(id));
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
        go(results[hi].id);
      }
    } else if (e.key === "Escape") {
      setOpen(false);
    }
  };

  const showList = open && q.length > 0;
  return (
    <div className="search" ref={box}>
      <Search size={16} className="search-icon" />
      <input
        ref={input}
        className="input search-input"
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
        <div className="search-results" data-no-drag id={listId} role="listbox" aria-label={t("searchFleet")}>
          {results.length === 0 && <div className="search-empty">{t("searchNoResults", { q })}</div>}
          {results.map((d, i) => (
            <div
              key={d.uuid}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === hi}
              className={`search-row${i === hi ? " hi" : ""}`}
              onMouseEnter={() => setHi(i)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => go(d.id)}
            >
              <span className="search-row-icon">
                <Plane size={16} />
              </span>
              <span className="search-row-main">
                <b>{shownName(names, d)}</b>
                <span className="search-row-sub mono">{[d.id, d.group].join(" · ")}</span>
              </span>
              <span className="search-kind">{t("searchKind_drone")}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
