import { useState } from "react";
import { useT } from "../i18n";
import { normaliseHost } from "../lib/host";
import { Dialog } from "../shell/Dialog";
import { errorText } from "../workspace/client";
import { recordActivity } from "./activity";
import { fleet } from "./store";

/** Adds a drone to the workspace by its public address; it may be offline. */
export function AddDroneDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const host = normaliseHost(text);
  const invalid = text.trim() !== "" && host === null;
  const submit = async () => {
    if (!host || busy) return;
    setBusy(true);
    setError(null);
    try {
      await fleet.add(host);
      recordActivity({ kind: "system", level: "ok", title: t("addDroneNamed", { host }), detail: t("discovering"), tags: [host] });
      onClose();
    } catch (e) {
      setError(t("droneDiscoveryFailed", { error: errorText(t, e) }));
      setBusy(false);
    }
  };
  return (
    <Dialog
      title={t("addDrone")}
      subtitle={t("addDroneSub")}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            {t("cancel")}
          </button>
          <button type="button" className="btn primary" data-testid="add-drone-submit" disabled={!host || busy} onClick={() => void submit()}>
            {busy ? t("connectingDrone") : t("addDrone")}
          </button>
        </>
      }
    >
      <div className="field">
        <label htmlFor="add-drone-host">{t("publicAddress")}</label>
        <input
          id="add-drone-host"
          className="input mono"
          placeholder="drone-7.example.net"
          value={text}
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => {
            setText(e.target.value);
            setError(null);
          }}
          onKeyDown={(e) => e.key === "Enter" && void submit()}
          aria-invalid={invalid || undefined}
        />
        <div className={`hint${invalid || error ? " error" : ""}`} role={error ? "alert" : undefined}>
          {error ?? (invalid ? t("invalidPublicAddress") : t("publicAddressHint"))}
        </div>
      </div>
    </Dialog>
  );
}
