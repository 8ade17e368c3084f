import type { ReactNode } from "react";
import { LangSwitch } from "../shell/LangSwitch";
import { Brand } from "../shell/Brand";
import { onDragRegionMouseDown } from "../shell/drag";
import s from "./account.module.css";

/** The sign-in pages' frame: the whole window drags it; brand, title, then the card. */
export function AuthFrame(props: { title: string; sub: string; cardTitle: ReactNode; cardSub: string; children: ReactNode; below?: ReactNode }) {
  return (
    <div className={s.signin} onMouseDown={onDragRegionMouseDown}>
      <div className={s["signin-column"]}>
        <div className={s["signin-head"]}>
          <Brand size={40} wordmark={false} />
          <h1 className={s["signin-title"]}>{props.title}</h1>
          <p className={s["signin-sub"]}>{props.sub}</p>
        </div>
        <section className={`${s["signin-card"]} card`}>
          <div className={s["signin-top"]}>
            <LangSwitch />
          </div>
          <h2 className={s["signin-card-title"]}>{props.cardTitle}</h2>
          {props.cardSub && <p className={s["signin-card-sub"]}>{props.cardSub}</p>}
          {props.children}
        </section>
        {props.below && <p className={s["signin-below"]}>{props.below}</p>}
      </div>
    </div>
  );
}
