import { useState } from "react";
import { useT } from "../i18n";
import { invoke } from "../lib/bridge";
import { normaliseHost } from "../lib/host";
import { Dialog } from "../shell/Dialog";

/** Asks a drone at a public address who it is. */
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
      await invoke("discover_drone", { address: host });
      onClose();
    } catch (e) {
      setError(t("droneDiscoveryFailed", { error: String(e) }));
    } finally {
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
          <button type="button" className="btn primary" disabled={!host || busy} onClick={() => void submit()}>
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
          onChange={(e) => setText(e.target.value)}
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
