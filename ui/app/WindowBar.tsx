import { Minus, Square, X } from "lucide-react";
import { invoke } from "../lib/bridge";
import { onDragRegionMouseDown } from "../shell/drag";
import s from "./WindowBar.module.css";

const call = (cmd: "window_minimize" | "window_toggle_maximize" | "window_close") => () => void invoke(cmd).catch(() => undefined);

/** The desktop window's own title bar: a drag region with minimise, maximise-or-restore and close. */
export function WindowBar({ handheld }: { handheld: boolean }) {
  if (handheld) return <div className="winbar" onMouseDown={onDragRegionMouseDown} />;
  return (
    <div className="winbar" role="toolbar" aria-label="Window controls" onMouseDown={onDragRegionMouseDown} onDoubleClick={call("window_toggle_maximize")}>
      <div className={s["winbar-buttons"]}>
        <button type="button" className={s["winbar-btn"]} aria-label="Minimize window" title="Minimize" onClick={call("window_minimize")}>
          <Minus size={15} />
        </button>
        <button type="button" className={s["winbar-btn"]} aria-label="Maximize or restore window" title="Maximize or restore" onClick={call("window_toggle_maximize")}>
          <Square size={12} />
        </button>
        <button type="button" className={`${s["winbar-btn"]} ${s.close}`} aria-label="Close window" title="Close" onClick={call("window_close")}>
          <X size={16} />
        </button>
      </div>
    </div>
  );
}

