import { useState } from "react";
import { Crown, Lock, UserMinus, UserPlus } from "lucide-react";
import { useLang, useT, type TextKey } from "../i18n";
import { initials } from "../lib/format";
import type { Permission, Role, WorkspaceEntry } from "../model/service";
import { Copyable } from "../shell/Copyable";
import { RowMenu, type MenuEntry } from "../shell/Menu";
import { Switch } from "../shell/Switch";
import { toast } from "../shell/Toast";
import { errorText } from "../workspace/client";
import { displayedWorkspaceName } from "../workspace/display";
import { PERMISSIONS, hasPermission, toggleOverride } from "../workspace/policy";
import { usePolicy, useWorkspace, workspace } from "../workspace/state";
import { shownDay } from "./activity";
import { rowLock, type Abilities, type UserRow } from "./settings";
import { InviteDialog, RemoveMemberDialog, TransferDialog } from "./SettingsDialogs";
import settingsPageCss from "./SettingsPage.module.css";

export const ROLE_LABEL: Record<Role, TextKey> = { Owner: "roleOwner", Admin: "roleAdmin", Operator: "roleOperator", Viewer: "roleViewer" };
const ROLE_TONE: Record<Role, string> = { Owner: "violet", Admin: "blue", Operator: "green", Viewer: "" };
const ASSIGNABLE: readonly Exclude<Role, "Owner">[] = ["Admin", "Operator", "Viewer"];

interface UsersProps {
  rows: UserRow[];
  me: string;
  can: Abilities;
  owner: string | null;
  entry: WorkspaceEntry | null;
  onRoleChange: (row: UserRow, role: Role) => Promise<void>;
  onRemove: (row: UserRow) => Promise<void>;
}

export function UsersPanel({ rows, me, can, owner, entry, onRoleChange, onRemove }: UsersProps) {
  const t = useT();
  const lang = useLang();
  const [inviting, setInviting] = useState(false);
  const [removing, setRemoving] = useState<UserRow | null>(null);
  const [handing, setHanding] = useState<UserRow | null>(null);
  const name = entry ? displayedWorkspaceName(entry) : "";
  const personal = entry?.personal === true;
  const inviteBlock: TextKey | null = !entry ? "noWorkspaceYet" : personal ? "personalNoUsers" : !can.users ? "forbidden" : null;

  const revoke = async (row: UserRow) => {
    try {
      await workspace.revoke(row.email);
      toast(t("inviteRevoked", { email: row.email }));
    } catch (e) {
      toast(errorText(t, e));
    }
  };

  const menu = (row: UserRow): MenuEntry[] => {
    const lock = rowLock(row, me, can, owner);
    const locked = lock !== null;
    const tooltip = lock === "ability" || lock === "owner" ? t("forbidden") : undefined;
    const items: MenuEntry[] = [
      { kind: "label", label: t("changeRole") },
      ...ASSIGNABLE.map(
        (r): MenuEntry => ({
          label: t(ROLE_LABEL[r]),
          selected: row.role === r,
          disabled: locked || row.pending,
          tooltip: tooltip ?? (row.pending ? t("mustAcceptFirst") : undefined),
          onSelect: () => void onRoleChange(row, r),
        }),
      ),
    ];
    if (can.owner && !locked && !row.pending) {
      items.push({ kind: "separator" }, { icon: <Crown size={16} />, label: t("makeOwner"), onSelect: () => setHanding(row) });
    }
    items.push(
      { kind: "separator" },
      {
        icon: <UserMinus size={16} />,
        label: t("removeFromWorkspace"),
        danger: true,
        disabled: locked,
        tooltip,
        onSelect: () => (row.pending ? void revoke(row) : setRemoving(row)),
      },
    );
    return items;
  };

  return (
    <section className="card panel" aria-labelledby="settings-users-title">
      <div className="panel-head">
        <h2 className="panel-title" id="settings-users-title">
          {t("users")}
        </h2>
        <span title={inviteBlock ? t(inviteBlock) : undefined}>
          <button type="button" className="btn primary" disabled={inviteBlock !== null} data-testid="invite-user" onClick={() => setInviting(true)}>
            <UserPlus size={16} aria-hidden="true" />
            <span>{t("inviteUser")}</span>
          </button>
        </span>
      </div>
      {personal && <p className={`hint ${settingsPageCss["settings-panel-note"]}`}>{t("personalNoUsers")}</p>}
      {rows.length === 0 ? (
        <p className="panel-empty">{entry ? t("pleaseWait") : t("noWorkspaceYet")}</p>
      ) : (
        <div className={settingsPageCss["settings-table-wrap"]}>
          <table className={`${settingsPageCss["settings-table"]} ${settingsPageCss["users-table"]}`}>
            <thead>
              <tr>
                <th scope="col">{t("colUser")}</th>
                <th scope="col" className={settingsPageCss["col-role"]}>
                  {t("colRole")}
                </th>
                <th scope="col" className={settingsPageCss["col-added"]}>
                  {t("colAdded")}
                </th>
                <th scope="col" className={settingsPageCss["col-menu"]}>
                  <span className="sr-only">{t("rowActions")}</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.email.toLowerCase()} className={row.pending ? settingsPageCss.pending : undefined} data-email={row.email}>
                  <td>
                    <div className={settingsPageCss["user-cell"]}>
                      <span className="avatar small" aria-hidden="true">
                        {initials(row.email)}
                      </span>
                      <div className={settingsPageCss["user-lines"]}>
                        <Copyable value={row.email} what={t("copyEmail")} mono={false} />
                        <div className={settingsPageCss["user-tags"]}>
                          {row.pending && (
                            <span className="pill amber" title={t("pendingInvitation")}>
                              {t("pending")}
                            </span>
                          )}
                          <span className={`pill ${settingsPageCss["role-tag"]} ${settingsPageCss["role-inline"]} ${ROLE_TONE[row.role]}`} aria-hidden="true">
                            {t(ROLE_LABEL[row.role])}
                          </span>
                        </div>
                      </div>
                    </div>
                  </td>
                  <td className={settingsPageCss["col-role"]}>
                    <span className={`pill ${settingsPageCss["role-tag"]} ${ROLE_TONE[row.role]}`}>{t(ROLE_LABEL[row.role])}</span>
                  </td>
                  <td className={`${settingsPageCss["col-added"]} mono`}>{shownDay(Date.parse(row.date), "—", lang)}</td>
                  <td className={settingsPageCss["col-menu"]}>
                    <RowMenu label={t("rowActions")} items={menu(row)} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {inviting && <InviteDialog workspaceName={name} rows={rows} onClose={() => setInviting(false)} />}
      {removing && <RemoveMemberDialog email={removing.email} onClose={() => setRemoving(null)} onRemove={() => void onRemove(removing)} />}
      {handing && (
        <TransferDialog
          email={handing.email}
          name={name}
          onClose={() => setHanding(null)}
          onTransfer={async () => {
            try {
              await workspace.setRole(handing.email, "owner");
              toast(t("ownershipHandedOver", { email: handing.email, name }));
            } catch (e) {
              toast(errorText(t, e));
            }
          }}
        />
      )}
    </section>
  );
}

/** The role permission table; switches only for roles with permission management. */
export function PermissionsPanel({ can }: { can: Abilities }) {
  const t = useT();
  const { active } = useWorkspace();
  const { overrides } = usePolicy();
  const editable = can.perms && active !== null;

  const flip = async (permission: Permission, role: Exclude<Role, "Owner">, value: boolean) => {
    try {
      await workspace.savePolicy(toggleOverride(overrides, permission, role, value));
    } catch (e) {
      toast(errorText(t, e));
    }
  };

  return (
    <section className="card panel" aria-labelledby="settings-perms-title">
      <div className="panel-head">
        <div>
          <h2 className="panel-title" id="settings-perms-title">
            {t("rolesPermissions")}
          </h2>
          <p className="hint panel-sub">{t("rolesSub")}</p>
        </div>
      </div>
      {!can.perms && (
        <p className={settingsPageCss["settings-lock-note"]}>
          <Lock size={14} aria-hidden="true" />
          <span>{t("permsReadOnly")}</span>
        </p>
      )}
      <div className={settingsPageCss["settings-table-wrap"]}>
        <table className={`${settingsPageCss["settings-table"]} ${settingsPageCss["perms-table"]}${editable ? "" : ` ${settingsPageCss["read-only"]}`}`}>
          <thead>
            <tr>
              <th scope="col">{t("colModule")}</th>
              {ASSIGNABLE.map((r) => (
                <th scope="col" key={r} className={settingsPageCss["col-switch"]}>
                  {t(ROLE_LABEL[r])}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {PERMISSIONS.map((p) => (
              <tr key={p.id}>
                <th scope="row">{t(p.label)}</th>
                {p.id === "workspace" ? (
                  <td colSpan={ASSIGNABLE.length} className={settingsPageCss["owner-only"]}>
                    <Lock size={14} aria-hidden="true" />
                    <span>{t("ownerAlways")}</span>
                  </td>
                ) : (
                  ASSIGNABLE.map((r) => (
                    <td key={r} className={settingsPageCss["col-switch"]}>
                      <Switch
                        on={hasPermission(r, p.id, overrides)}
                        label={`${t(p.label)} — ${t(ROLE_LABEL[r])}`}
                        disabled={!editable}
                        onChange={(v) => void flip(p.id, r, v)}
                      />
                    </td>
                  ))
                )}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
