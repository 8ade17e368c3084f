import { Copy } from "lucide-react";
import { useT } from "../i18n";
import { toast } from "./Toast";
import s from "./Copyable.module.css";

/** A value that copies itself; `what` names it ("Address" unless given). */
export function Copyable({ value, what, mono = true }: { value: string; what?: string; mono?: boolean }) {
  const t = useT();
  const name = what ?? t("copyAddress");
  const copy = async () => {
    try {
      if (!navigator.clipboard) throw new Error("no clipboard");
      await navigator.clipboard.writeText(value);
      toast(t("copiedThis", { what: name }));
    } catch {
      toast(t("copyFailed"));
    }
  };
  return (
    <button type="button" className={`copyable${mono ? " mono" : ""}`} title={t("copyThis", { what: name.toLowerCase() })} onClick={copy}>
      <span className={s["copyable-value"]}>{value}</span>
      <Copy size={13} className={s["copyable-icon"]} />
    </button>
  );
}
