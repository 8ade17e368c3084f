import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import s from "./StatCards.module.css";

export interface StatCard {
  icon: ReactNode;
  value: ReactNode;
  unit?: ReactNode;
  label: ReactNode;
  tone?: "green" | "amber" | "red" | "blue" | "violet";
  foot?: ReactNode;
}

/** A row of figures; every card stacks once any card's parts stop fitting side by side. */
export function StatCards({ cards }: { cards: StatCard[] }) {
  const row = useRef<HTMLDivElement>(null);
  const [stacked, setStacked] = useState(false);

  useLayoutEffect(() => {
    const el = row.current;
    if (!el) return;
    const measure = () => {
      let tooTight = false;
      for (const card of el.querySelectorAll<HTMLElement>(".stat-card")) {
        const parts = [...card.querySelectorAll<HTMLElement>("[data-measure]")];
        const cs = getComputedStyle(card);
        const inner = card.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
        const gap = parseFloat(cs.columnGap) || 12;
        const need = parts.reduce((s, p) => s + p.scrollWidth, 0) + gap * Math.max(0, parts.length - 1);
        if (need > inner + 0.5) tooTight = true;
      }
      setStacked(tooTight);
    };
    measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    el.querySelectorAll(".stat-card").forEach((c) => ro?.observe(c));
    const mo = typeof MutationObserver !== "undefined" ? new MutationObserver(measure) : null;
    mo?.observe(el, { subtree: true, childList: true, characterData: true });
    return () => {
      ro?.disconnect();
      mo?.disconnect();
    };
  }, [cards.length]);

  return (
    <div ref={row} className={`${s["stat-row"]}${stacked ? ` ${s.stacked}` : ""}`}>
      {cards.map((c, i) => (
        <div key={i} className={`card stat-card ${s[`tone-${c.tone ?? "blue"}`]}`}>
          <div className={s["stat-icon"]} data-measure>
            {c.icon}
          </div>
          <div className={s["stat-body"]}>
            <span className={s["stat-measure"]} data-measure>
              <span className="stat-value">
                {c.value}
                {c.unit && <span className={s["stat-unit"]}>{c.unit}</span>}
              </span>
              <span className={s["stat-label"]}>{c.label}</span>
            </span>
          </div>
          {c.foot && (
            <div className={s["stat-foot"]} data-measure>
              {c.foot}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
