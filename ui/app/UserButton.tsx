import { LogOut, UserRound } from "lucide-react";
import { useT, type TextKey } from "../i18n";
import { useAppLine } from "./appInfo";
import { displayedWorkspaceName } from "../workspace/display";
import { activeEntry, usePolicy, useWorkspace } from "../workspace/state";
import { initials } from "../lib/format";
import { roleShown } from "../workspace/policy";
import { RowMenu } from "../shell/Menu";
import { navigate } from "../lib/router";
import { signOut, useSession } from "../workspace/session";
import s from "./UserButton.module.css";
import menuCss from "../shell/Menu.module.css";
import copyableCss from "../shell/Copyable.module.css";

const ROLE_KEYS: Record<string, TextKey> = {
  Owner: "roleOwner",
  Admin: "roleAdmin",
  Operator: "roleOperator",
  Viewer: "roleViewer",
};

export function UserButton() {
  const t = useT();
  const session = useSession();
  const ws = useWorkspace();
  const policy = usePolicy();
  const app = useAppLine();
  const entry = activeEntry(ws);
  const workspaceName = entry ? displayedWorkspaceName(entry) : null;
  const email = session?.email ?? "";
  // Only the workspace knows the role: until it answers, the menu says that it is asking.
  const role = roleShown(policy, ws);
  const shownRole = role.kind === "role" ? t(ROLE_KEYS[role.role]) : role.kind === "checking" ? t("roleChecking") : role.kind === "unknown" ? t("roleUnknown") : "";
  return (
    <RowMenu
      label={t("account")}
      triggerClassName="user-btn"
      menuClassName={menuCss["user-menu"]}
      trigger={
        <>
          <span className="avatar" aria-hidden="true">
            {initials(email)}
          </span>
          <span className={s["user-text"]}>
            <span className={s["user-email"]}>{email}</span>
            <span className={`user-role${role.kind === "role" ? "" : ` ${s.pending}`}`} data-role={role.kind === "role" ? role.role : role.kind}>
              {shownRole}
            </span>
          </span>
        </>
      }
      items={[
        {
          icon: <UserRound size={16} />,
          label: email,
          meta: workspaceName ?? t("accountSettings"),
          onSelect: () => navigate("/settings"),
        },
        { kind: "separator" },
        {
          icon: <LogOut size={16} />,
          label: t("signOut"),
          danger: true,
          onSelect: () => {
            signOut();
            navigate("/login", { replace: true });
          },
        },
        ...(app ? [{ kind: "separator" as const }, { kind: "label" as const, label: <span className={`mono ${copyableCss["app-version"]}`}>{app}</span> }] : []),
      ]}
    />
  );
}
