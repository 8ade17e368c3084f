import { useEffect, useState } from "react";
import { KeyRound, LogOut, Save, Trash2 } from "lucide-react";
import { useT } from "../i18n";
import type { Role } from "../model/service";
import { readLifetime, setLifetime, useSession, type Lifetime } from "../workspace/session";
import { PageHead } from "../shell/PageHead";
import { prefs, usePrefs, type Theme } from "../shell/prefs";
import { Select, type SelectOption } from "../shell/Select";
import { toast } from "../shell/Toast";
import { errorText } from "../workspace/client";
import { displayedWorkspaceName } from "../workspace/display";
import { activeEntry, usePolicy, useWorkspace, workspace } from "../workspace/state";
import { abilities, firstOther, returnTo, userRows, workspaceChoices } from "./settings";
import { ChangePasswordDialog, CreateWorkspaceDialog, DeleteDialog, LeaveDialog } from "./SettingsDialogs";
import { PermissionsPanel, UsersPanel } from "./UsersPanel";
import s from "./SettingsPage.module.css";

const CREATE = "+create";
type Open = "create" | "password" | "leave" | "delete" | null;

export function SettingsPage() {
  const t = useT();
  const ws = useWorkspace();
  const policy = usePolicy();
  const session = useSession();
  const me = session?.email ?? "";
  const can = abilities(policy.myRole, policy.overrides);
  const entry = activeEntry(ws);

  // Edits this page holds until the service has them.
  const [pendingName, setPendingName] = useState<string | null>(null);
  const [deleted, setDeleted] = useState<ReadonlySet<string>>(new Set());
  const [pendingRoles, setPendingRoles] = useState<Readonly<Record<string, Role>>>({});
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [open, setOpen] = useState<Open>(null);
  const [passwordChanged, setPasswordChanged] = useState(false);
  const [saving, setSaving] = useState(false);

  // A name typed for one workspace is not carried over to another.
  useEffect(() => setPendingName(null), [ws.active]);
  // A role change stops being pending once the members list shows it.
  useEffect(() => {
    setPendingRoles((p) => {
      const left = Object.fromEntries(Object.entries(p).filter(([email, role]) => !ws.members.some((m) => m.email.toLowerCase() === email && m.role === role)));
      return Object.keys(left).length === Object.keys(p).length ? p : left;
    });
  }, [ws.members]);

  const rows = userRows({ members: ws.members, invitations: ws.invitations, active: ws.active, hidden, pendingRoles, me, myRole: policy.myRole, now: new Date() });
  const activeName = entry ? displayedWorkspaceName(entry) : "";
  const shownName = pendingName ?? activeName;
  const choices = workspaceChoices(ws.workspaces, deleted);
  const wsOptions: SelectOption<string>[] = [
    { value: CREATE, label: `+ ${t("createWorkspace")}` },
    ...choices.map((c) => ({
      value: c.code,
      label: c.code === ws.active && pendingName?.trim() ? pendingName : c.name,
      badge: c.ambiguous ? <span className={`${s["ws-code"]} mono`}>{c.code}</span> : undefined,
    })),
  ];

  const pick = (code: string) => {
    if (code === CREATE) {
      setOpen("create");
      return;
    }
    setPendingName(null);
    void workspace.setActive(code);
  };

  const save = async () => {
    const name = pendingName?.trim();
    if (!name || !ws.active || saving) return;
    setSaving(true);
    try {
      await workspace.rename(ws.active, name);
      toast(t("workspaceRenamed", { name }));
      setPendingName(null);
    } catch (e) {
      toast(errorText(t, e));
    } finally {
      setSaving(false);
    }
  };

  const leave = async () => {
    const code = ws.active;
    if (!code) return;
    try {
      await workspace.leave(code);
      await workspace.setActive(firstOther(ws.workspaces, code, deleted)?.code ?? null);
      toast(t("leaveWorkspace"));
    } catch (e) {
      toast(errorText(t, e));
    }
  };

  const remove = async () => {
    const code = ws.active;
    if (!code) return;
    const back = returnTo(ws.workspaces, code);
    if (back) void workspace.setActive(back.code);
    try {
      await workspace.remove(code);
      const gone = new Set(deleted).add(code);
      setDeleted(gone);
      const now = workspace.state.active;
      if (!now || now === code) await workspace.setActive(firstOther(workspace.state.workspaces, code, gone)?.code ?? null);
    } catch (e) {
      toast(errorText(t, e));
      // The workspace is still there: stay in it.
      if (back && workspace.state.active === back.code) void workspace.setActive(code);
    }
  };

  const personal = ws.workspaces.find((w) => w.personal);
  const deletable = can.workspace && entry !== null && !entry.personal;
  const leavable = !deletable && !can.owner && ws.active !== null;

  return (
    <>
      <PageHead title={t("settings")} sub={t("settingsSub")} />
      <div className={s["settings-pair"]}>
        <section className={`card panel ${s["settings-panel"]}`} aria-labelledby="settings-ws-title">
          <div className="panel-head">
            <h2 className="panel-title" id="settings-ws-title">
              {t("workspace")}
            </h2>
          </div>
          <div className={s["settings-field"]}>
            <div className="pref-text">
              <div className="pref-name">{t("activeWorkspace")}</div>
              <div className="hint">{t("activeWorkspaceSub")}</div>
            </div>
            <Select<string> label={t("activeWorkspace")} value={ws.active ?? ""} options={wsOptions} onChange={pick} className={s["settings-select"]} />
          </div>
          <div className={s["settings-field"]}>
            <label className="pref-name" htmlFor="settings-ws-name">
              {t("workspaceName")}
            </label>
            <input
              id="settings-ws-name"
              className="input"
              value={shownName}
              readOnly={!can.workspace}
              maxLength={80}
              onChange={(e) => setPendingName(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && void save()}
            />
          </div>
          <div className={s["settings-actions"]}>
            {can.workspace && (
              <button type="button" className="btn primary" disabled={!pendingName?.trim() || saving} aria-busy={saving || undefined} onClick={save}>
                <Save size={16} aria-hidden="true" />
                <span>{t("saveChanges")}</span>
              </button>
            )}
            {deletable && (
              <button type="button" className="btn danger-outline" onClick={() => setOpen("delete")}>
                <Trash2 size={16} aria-hidden="true" />
                <span>{t("deleteWorkspace")}</span>
              </button>
            )}
            {leavable && (
              <button type="button" className="btn danger-outline" onClick={() => setOpen("leave")}>
                <LogOut size={16} aria-hidden="true" />
                <span>{t("leaveWorkspace")}</span>
              </button>
            )}
          </div>
        </section>

        <section className={`card panel ${s["settings-panel"]}`} aria-labelledby="settings-account-title">
          <div className="panel-head">
            <h2 className="panel-title" id="settings-account-title">
              {t("account")}
            </h2>
            {me && <span className={`hint ${s["settings-me"]}`}>{t("signedInAs", { email: me })}</span>}
          </div>
          <AccountRows passwordChanged={passwordChanged} onChangePassword={() => setOpen("password")} />
        </section>
      </div>

      <UsersPanel
        rows={rows}
        me={me}
        can={can}
        owner={policy.owner}
        entry={entry}
        onRoleChange={async (row, role) => {
          const key = row.email.toLowerCase();
          const before = row.role;
          if (role === before) return;
          setPendingRoles((p) => ({ ...p, [key]: role }));
          try {
            await workspace.setRole(row.email, role);
          } catch (e) {
            setPendingRoles((p) => {
              const { [key]: _, ...rest } = p;
              return rest;
            });
            toast(errorText(t, e));
          }
        }}
        onRemove={async (row) => {
          const key = row.email.toLowerCase();
          setHidden((h) => new Set(h).add(key));
          try {
            await workspace.removeMember(row.email);
            toast(t("memberRemoved", { email: row.email }));
          } catch (e) {
            setHidden((h) => {
              const next = new Set(h);
              next.delete(key);
              return next;
            });
            toast(errorText(t, e));
          }
        }}
      />
      <PermissionsPanel can={can} />

      {open === "create" && (
        <CreateWorkspaceDialog
          onClose={() => setOpen(null)}
          onCreated={(code) => {
            setPendingName(null);
            void workspace.setActive(code);
          }}
        />
      )}
      {open === "password" && <ChangePasswordDialog onClose={() => setOpen(null)} onChanged={() => setPasswordChanged(true)} />}
      {open === "leave" && <LeaveDialog name={activeName} onClose={() => setOpen(null)} onLeave={leave} />}
      {open === "delete" && (
        <DeleteDialog
          name={activeName}
          returnName={personal ? displayedWorkspaceName(personal) : t("personalWorkspace")}
          onClose={() => setOpen(null)}
          onDelete={() => void remove()}
        />
      )}
    </>
  );
}

/** Theme, how long a sign-in lasts, and the password. */
function AccountRows({ passwordChanged, onChangePassword }: { passwordChanged: boolean; onChangePassword: () => void }) {
  const t = useT();
  const { theme } = usePrefs();
  const [days, setDays] = useState<Lifetime>(readLifetime);
  return (
    <>
      <div className="pref-row">
        <div className="pref-text">
          <div className="pref-name">{t("theme")}</div>
          <div className="hint">{t("themeSub")}</div>
        </div>
        <Select<Theme>
          label={t("theme")}
          value={theme}
          onChange={(v) => prefs.setTheme(v)}
          className="pref-select"
          options={[
            { value: "light", label: t("themeLight") },
            { value: "dark", label: t("themeDark") },
            { value: "system", label: t("themeSystem") },
          ]}
        />
      </div>
      <div className="pref-row">
        <div className="pref-text">
          <div className="pref-name">{t("sessionExpiry")}</div>
          <div className="hint">{t("sessionExpirySub")}</div>
        </div>
        <Select<string>
          label={t("sessionExpiry")}
          value={String(days)}
          onChange={(v) => {
            const d = Number(v) as Lifetime;
            setLifetime(d);
            setDays(d);
          }}
          className="pref-select"
          options={[
            { value: "1", label: t("expiryDay") },
            { value: "7", label: t("expiryWeek") },
            { value: "30", label: t("expiryMonth") },
            { value: "0", label: t("expiryNever") },
          ]}
        />
      </div>
      <div className="pref-row">
        <div className="pref-text">
          <div className="pref-name">{t("password")}</div>
          {passwordChanged ? (
            <div className={`hint ${s["password-changed"]}`} role="status">
              <span className={s["green-dot"]} aria-hidden="true" />
              {t("passwordChanged")}
            </div>
          ) : (
            <div className="hint">{t("changePasswordSub")}</div>
          )}
        </div>
        <button type="button" className={`btn ${s["pref-button"]}`} onClick={onChangePassword}>
          <KeyRound size={16} aria-hidden="true" />
          <span>{t("changePassword")}</span>
        </button>
      </div>
    </>
  );
}
