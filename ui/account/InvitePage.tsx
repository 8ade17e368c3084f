import { useEffect, useRef, useState } from "react";
import { useT } from "../i18n";
import { navigate, useLocation } from "../lib/router";
import { toast } from "../shell/Toast";
import { ServiceError, errorText, post } from "../workspace/client";
import { displayedWorkspaceName } from "../workspace/display";
import { workspace } from "../workspace/state";
import { AuthFrame } from "./AuthFrame";
import { BusyButton, FormAlert } from "./controls";
import { forgetInvite, inviteOf, rememberInvite, sameAddress } from "./invite";
import { signOut, useSession } from "../workspace/session";
import s from "./account.module.css";

type Step = { kind: "joining" } | { kind: "otherAccount" } | { kind: "gone" } | { kind: "failed"; error: string };

/** The page behind an invitation's link: sign in or create the account, then join. */
export function InvitePage() {
  const t = useT();
  const { query } = useLocation();
  const session = useSession();
  const invite = inviteOf(query);
  const [step, setStep] = useState<Step>({ kind: "joining" });
  const [attempt, setAttempt] = useState(0);
  const asked = useRef("");

  useEffect(() => {
    if (invite) rememberInvite(invite);
  }, [invite?.workspace, invite?.email]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (!invite || !session) return;
    const key = `${invite.workspace}|${session.email}|${attempt}`;
    if (asked.current === key) return;
    asked.current = key;
    setStep({ kind: "joining" });
    void (async () => {
      try {
        const entry = await post("invite/accept/", { workspace: invite.workspace, by: session.email });
        forgetInvite();
        await workspace.setActive(entry.code);
        toast(t("joinedWorkspace", { name: displayedWorkspaceName(entry) }));
        navigate("/overview", { replace: true });
      } catch (e) {
        if (e instanceof ServiceError && e.status === 404) setStep({ kind: sameAddress(session.email, invite.email) ? "gone" : "otherAccount" });
        else setStep({ kind: "failed", error: errorText(t, e) });
      }
    })();
  }, [invite?.workspace, session?.email, attempt]); // eslint-disable-line react-hooks/exhaustive-deps

  const leave = () => {
    forgetInvite();
    navigate(session ? "/overview" : "/login", { replace: true });
  };

  let body;
  if (!invite) {
    body = <FormAlert text={t("joinGone")} />;
  } else if (!session) {
    body = (
      <div className={s["invite-actions"]}>
        <p className={s["invite-text"]}>{t("joinHow", { email: invite.email })}</p>
        <button type="button" className="btn primary wide" data-testid="invite-sign-in" onClick={() => navigate("/login")}>
          {t("signIn")}
        </button>
        <button type="button" className="btn wide" data-testid="invite-register" onClick={() => navigate("/register")}>
          {t("createAccount")}
        </button>
      </div>
    );
  } else if (step.kind === "joining") {
    body = (
      <BusyButton busy onClick={() => undefined}>
        {t("joinBusy")}
      </BusyButton>
    );
  } else if (step.kind === "otherAccount") {
    body = (
      <div className={s["invite-actions"]}>
        <FormAlert text={t("joinOtherAccount", { email: invite.email, me: session.email })} />
        <button
          type="button"
          className="btn primary wide"
          onClick={() => {
            signOut();
            navigate("/login", { replace: true });
          }}
        >
          {t("signOut")}
        </button>
      </div>
    );
  } else {
    body = (
      <div className={s["invite-actions"]}>
        <FormAlert text={step.kind === "gone" ? t("joinGone") : step.error} />
        {step.kind === "failed" && (
          <button type="button" className="btn primary wide" onClick={() => setAttempt((n) => n + 1)}>
            {t("tryAgain")}
          </button>
        )}
      </div>
    );
  }

  return (
    <AuthFrame
      title={t("joinTitle")}
      sub={t("joinSub")}
      cardTitle={t("joinCardTitle")}
      cardSub={invite ? t("joinFor", { email: invite.email }) : ""}
      below={
        <button type="button" className="link-btn" onClick={leave}>
          {session ? t("joinLater") : t("backToSignIn")}
        </button>
      }
    >
      {body}
    </AuthFrame>
  );
}
