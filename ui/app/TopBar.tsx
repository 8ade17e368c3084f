import { Bell } from "./Bell";
import { onDragRegionMouseDown } from "../shell/drag";
import { GlobalSearch } from "./GlobalSearch";
import { LangSwitch } from "../shell/LangSwitch";
import { UserButton } from "./UserButton";
import s from "./TopBar.module.css";

/** The top bar doubles as a window-drag region in the desktop window. */
export function TopBar({ desktop }: { desktop: boolean }) {
  return (
    <header className="topbar" onMouseDown={desktop ? onDragRegionMouseDown : undefined}>
      <GlobalSearch />
      <div className={s["topbar-right"]}>
        <LangSwitch />
        <Bell />
        <UserButton />
      </div>
    </header>
  );
}
