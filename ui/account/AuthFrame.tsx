import type { ReactNode } from "react";
import { LangSwitch } from "../shell/LangSwitch";
import { Brand } from "../shell/Brand";
import { onDragRegionMouseDown } from "../shell/drag";
import "./account.css";

/** The sign-in pages' frame: the whole window drags it; brand, title, then the card. */
export function AuthFrame(props: { title: string; sub: string; cardTitle: ReactNode; cardSub: string; children: ReactNode; below?: ReactNode }) {
  return (
    <div className="signin" onMouseDown={onDragRegionMouseDown}>
      <div className="signin-column">
        <div className="signin-head">
          <Brand size={40} wordmark={false} />
          <h1 className="signin-title">{props.title}</h1>
          <p className="signin-sub">{props.sub}</p>
        </div>
        <section className="signin-card card">
          <div className="signin-top">
            <LangSwitch />
          </div>
          <h2 className="signin-card-title">{props.cardTitle}</h2>
          {props.cardSub && <p className="signin-card-sub">{props.cardSub}</p>}
          {props.children}
        </section>
        {props.below && <p className="signin-below">{props.below}</p>}
      </div>
    </div>
  );
}
