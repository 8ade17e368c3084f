// Claiming in the page: a mark on the drones the active workspace holds, and the control
// that claims a drone where installing would otherwise be refused.

import { useState } from "react";
import { KeyRound, Link2, Loader2 } from "lucide-react";
import { useT } from "../i18n";
import { errorText } from "../workspace/client";
import { claims, claimsApply, useClaims } from "./instance";
import claimCss from "./Claim.module.css";

/** A small mark beside a drone's name when the active workspace has claimed it. */
export function ClaimedMark({ uuid }: { uuid: string }) {
  const t = useT();
  const s = useClaims();
  if (!claimsApply() || !s.claimed.has(uuid.toLowerCase())) return null;
  return (
    <span className={claimCss["claimed-mark"]} title={t("claimedTitle")} data-testid="claimed-mark">
      <Link2 size={11} aria-hidden />
      {t("claimedMark")}
    </span>
  );
}

/** Claims one drone for the active workspace, asking for the drone's password when it wants it. */
export function ClaimControl({ uuid, address, name }: { uuid: string; address: string; name: string }) {
  const t = useT();
  const s = useClaims();
  const [asking, setAsking] = useState(false);
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const busy = s.busy.has(uuid.toLowerCase());

  const run = async () => {
    setError(null);
    const out = await claims.claim(uuid, address, asking ? password : null);
    if (out.kind === "needs_password") {
      if (asking) setError(t("claimNeedsPassword"));
      setAsking(true);
    } else if (out.kind === "failed") {
      setError(t("claimFailed", { detail: errorText(t, out.detail) }));
    } else {
      setAsking(false);
      setPassword("");
    }
  };

  return (
    <div className={claimCss["claim-control"]} data-testid="claim-control" data-drone-key={uuid}>
      {asking && (
        <input
          type="password"
          className={claimCss["claim-password"]}
          aria-label={t("claimPassword")}
          placeholder={t("claimPassword")}
          value={password}
          autoFocus
          onChange={(e) => setPassword(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && password) void run();
          }}
        />
      )}
      <button
        type="button"
        className="btn small claim-button"
        aria-label={t("claimDroneFor", { name })}
        disabled={busy || (asking && !password)}
        onClick={() => void run()}
      >
        {busy ? <Loader2 size={13} className="spin" aria-hidden /> : asking ? <KeyRound size={13} aria-hidden /> : <Link2 size={13} aria-hidden />}
        {t("claimDrone")}
      </button>
      {(error || asking) && (
        <span className={claimCss["claim-note"]} role={error ? "alert" : undefined}>
          {error ?? t("claimNeedsPassword")}
        </span>
      )}
    </div>
  );
}
