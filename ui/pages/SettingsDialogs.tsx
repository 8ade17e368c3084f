// The settings page's dialogs: create, leave and delete a workspace, change the password,
// invite, remove a member and hand the workspace over.

import { useState, type ReactNode } from "react";
import { AlertTriangle, Info, Loader2 } from "lucide-react";
import { useT, type TextKey } from "../i18n";
import type { AssignableRole } from "../model/service";
import { changePassword } from "../workspace/session";
import { Field, FormAlert, PasswordInput, StrengthMeter } from "../account/controls";
import { Dialog } from "../shell/Dialog";
import { toast } from "../shell/Toast";
import { ServiceError, errorText } from "../workspace/client";
import { workspace } from "../workspace/state";
import { inviteError, type UserRow } from "./settings";
import settingsPageCss from "./SettingsPage.module.css";

function Busy({ busy }: { busy: boolean }) {
  return busy ? <Loader2 size={16} className="spin" aria-hidden="true" /> : null;
}

function ActionButton(props: { kind: "primary" | "danger"; busy?: boolean; disabled?: boolean; onClick: () => void; children: ReactNode; testId?: string }) {
  return (
    <button
      type="button"
      className={`btn ${props.kind}`}
      disabled={props.busy || props.disabled}
      aria-busy={props.busy || undefined}
      data-testid={props.testId}
      onClick={props.onClick}
    >
      <Busy busy={!!props.busy} />
      <span>{props.children}</span>
    </button>
  );
}

function CancelButton({ onClose }: { onClose: () => void }) {
  const t = useT();
  return (
    <button type="button" className="btn" onClick={onClose}>
      {t("cancel")}
    </button>
  );
}

export function CreateWorkspaceDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (code: string) => void }) {
  const t = useT();
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const ready = name.trim() !== "" && !busy;
  const submit = async () => {
    if (!ready) return;
    setBusy(true);
    try {
      const entry = await workspace.create(name.trim());
      onCreated(entry.code);
    } catch (e) {
      toast(t("workspaceCreateFailed", { detail: errorText(t, e) }));
    }
    onClose();
  };
  return (
    <Dialog
      title={t("createWorkspace")}
      subtitle={t("createWorkspaceSub")}
      onClose={onClose}
      footer={
        <>
          <CancelButton onClose={onClose} />
          <ActionButton kind="primary" busy={busy} disabled={!ready} onClick={submit} testId="create-workspace">
            {t("createWorkspace")}
          </ActionButton>
        </>
      }
    >
      <Field id="ws-create-name" label={t("workspaceName")}>
        <input
          id="ws-create-name"
          className="input"
          value={name}
          maxLength={80}
          placeholder={t("createWorkspacePlaceholder")}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && void submit()}
        />
      </Field>
    </Dialog>
  );
}

export function ChangePasswordDialog({ onClose, onChanged }: { onClose: () => void; onChanged: () => void }) {
  const t = useT();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const short = next.length > 0 && next.length < 8;
  const differs = confirm !== "" && confirm !== next;
  const ready = current !== "" && next.length >= 8 && confirm === next && !busy;
  const submit = async () => {
    if (!ready) return;
    setBusy(true);
    setFailure(null);
    try {
      await changePassword(current, next);
      onChanged();
      onClose();
    } catch (e) {
      setFailure(e instanceof ServiceError && e.code === "badCredentials" ? t("currentPasswordWrong") : errorText(t, e));
      setBusy(false);
    }
  };
  return (
    <Dialog
      title={t("changePassword")}
      subtitle={t("changePasswordSub")}
      onClose={onClose}
      footer={
        <>
          <CancelButton onClose={onClose} />
          <ActionButton kind="primary" busy={busy} disabled={!ready} onClick={submit} testId="change-password">
            {t("changePassword")}
          </ActionButton>
        </>
      }
    >
      <div className={settingsPageCss["dialog-form"]}>
        <FormAlert text={failure} />
        <Field id="pw-current" label={t("currentPassword")}>
          <PasswordInput id="pw-current" value={current} onChange={setCurrent} placeholder={t("passwordPlaceholder")} autoComplete="current-password" onEnter={submit} />
        </Field>
        <Field id="pw-new" label={t("newPassword")} error={short ? "errPasswordShort" : null}>
          <PasswordInput id="pw-new" value={next} onChange={setNext} placeholder={t("createPassword")} autoComplete="new-password" invalid={short} onEnter={submit} />
          {!short && <StrengthMeter password={next} />}
        </Field>
        <Field id="pw-confirm" label={t("confirmPassword")} error={differs ? "errPasswordsDiffer" : null}>
          <PasswordInput id="pw-confirm" value={confirm} onChange={setConfirm} placeholder={t("confirmPlaceholder")} autoComplete="new-password" invalid={differs} onEnter={submit} />
        </Field>
        <p className={settingsPageCss["dialog-note"]}>
          <Info size={15} aria-hidden="true" />
          <span>{t("changePasswordNote")}</span>
        </p>
      </div>
    </Dialog>
  );
}

export function LeaveDialog({ name, onClose, onLeave }: { name: string; onClose: () => void; onLeave: () => Promise<void> }) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    await onLeave();
    onClose();
  };
  return (
    <Dialog
      title={t("leaveWorkspaceAsk", { name })}
      subtitle={name}
      onClose={onClose}
      footer={
        <>
          <CancelButton onClose={onClose} />
          <ActionButton kind="danger" busy={busy} onClick={submit} testId="leave-workspace">
            {t("leaveWorkspace")}
          </ActionButton>
        </>
      }
    >
      <p className={settingsPageCss["dialog-text"]}>{t("leaveWorkspaceBody")}</p>
    </Dialog>
  );
}

export function DeleteDialog({ name, returnName, onClose, onDelete }: { name: string; returnName: string; onClose: () => void; onDelete: () => void }) {
  const t = useT();
  return (
    <Dialog
      title={t("deleteWorkspace")}
      subtitle={name}
      onClose={onClose}
      footer={
        <>
          <CancelButton onClose={onClose} />
          <ActionButton
            kind="danger"
            testId="delete-workspace"
            onClick={() => {
              onClose();
              onDelete();
            }}
          >
            {t("deleteWorkspace")}
          </ActionButton>
        </>
      }
    >
      <p className={settingsPageCss["dialog-danger"]}>
        <AlertTriangle size={16} aria-hidden="true" />
        <span>{t("deleteWorkspaceWarning")}</span>
      </p>
      <p className={settingsPageCss["dialog-note"]}>
        <Info size={15} aria-hidden="true" />
        <span>{t("deleteWorkspaceNote", { name: returnName })}</span>
      </p>
    </Dialog>
  );
}

const INVITE_ROLES: { role: AssignableRole; label: TextKey }[] = [
  { role: "admin", label: "roleAdmin" },
  { role: "operator", label: "roleOperator" },
  { role: "viewer", label: "roleViewer" },
];

export function InviteDialog({ workspaceName, rows, onClose }: { workspaceName: string; rows: UserRow[]; onClose: () => void }) {
  const t = useT();
  const [email, setEmail] = useState("");
  const [role, setRole] = useState<AssignableRole>("operator");
  const [error, setError] = useState<TextKey | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (busy) return;
    const bad = inviteError(email, rows);
    setError(bad);
    if (bad) return;
    const to = email.trim();
    setBusy(true);
    try {
      const answer = await workspace.invite(to, role);
      toast(answer.emailed ? t("inviteSent", { email: to }) : t("inviteNotEmailed", { email: to }));
      onClose();
    } catch (e) {
      toast(errorText(t, e));
      setBusy(false);
    }
  };
  return (
    <Dialog
      title={t("inviteTitle")}
      subtitle={`${t("inviteSub")} — ${workspaceName}`}
      onClose={onClose}
      footer={
        <>
          <CancelButton onClose={onClose} />
          <ActionButton kind="primary" busy={busy} onClick={submit} testId="send-invite">
            {t("sendInvite")}
          </ActionButton>
        </>
      }
    >
      <div className={settingsPageCss["dialog-form"]}>
        <Field id="invite-email" label={t("email")} error={error}>
          <input
            id="invite-email"
            className="input"
            type="email"
            value={email}
            placeholder={t("emailPlaceholder")}
            autoComplete="off"
            aria-invalid={error ? true : undefined}
            aria-describedby={error ? "invite-email-error" : undefined}
            onChange={(e) => {
              setEmail(e.target.value);
              setError(null);
            }}
            onKeyDown={(e) => e.key === "Enter" && void submit()}
          />
        </Field>
        <div className="field">
          <span className={settingsPageCss["field-caption"]} id="invite-role-label">
            {t("role")}
          </span>
          <div className={settingsPageCss["role-picker"]} role="group" aria-labelledby="invite-role-label">
            {INVITE_ROLES.map((r) => (
              <button key={r.role} type="button" className={`${settingsPageCss["role-choice"]}${role === r.role ? ` ${settingsPageCss.chosen}` : ""}`} aria-pressed={role === r.role} onClick={() => setRole(r.role)}>
                {t(r.label)}
              </button>
            ))}
          </div>
        </div>
      </div>
    </Dialog>
  );
}

export function RemoveMemberDialog({ email, onClose, onRemove }: { email: string; onClose: () => void; onRemove: () => void }) {
  const t = useT();
  return (
    <Dialog
      title={t("removeMemberAsk", { email })}
      onClose={onClose}
      footer={
        <>
          <CancelButton onClose={onClose} />
          <ActionButton
            kind="danger"
            testId="remove-member"
            onClick={() => {
              onClose();
              onRemove();
            }}
          >
            {t("removeFromWorkspace")}
          </ActionButton>
        </>
      }
    >
      <p className={settingsPageCss["dialog-text"]}>{t("removeMemberBody")}</p>
    </Dialog>
  );
}

export function TransferDialog({ email, name, onClose, onTransfer }: { email: string; name: string; onClose: () => void; onTransfer: () => Promise<void> }) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    await onTransfer();
    onClose();
  };
  return (
    <Dialog
      title={t("transferOwnership")}
      subtitle={name}
      onClose={onClose}
      footer={
        <>
          <CancelButton onClose={onClose} />
          <ActionButton kind="primary" busy={busy} onClick={submit} testId="transfer-ownership">
            {t("makeOwner")}
          </ActionButton>
        </>
      }
    >
      <p className={settingsPageCss["dialog-text"]}>{t("transferOwnershipBody", { email, name })}</p>
    </Dialog>
  );
}
