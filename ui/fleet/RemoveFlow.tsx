import { useState } from "react";
import { useT } from "../i18n";
import { Dialog } from "../shell/Dialog";
import { toast } from "../shell/Toast";
import { errorText } from "../workspace/client";
import { recordActivity } from "./activity";
import type { FlowViewProps } from "./flows";
import { closeDrawer, hideDrones, pageState, setSelection } from "./pageState";
import { fleet } from "./store";
import { droneNames, shownName } from "../workspace/names";
import overviewCss from "./Overview.module.css";

/**
 * Removes drones from the workspace. A drone bound to a workspace address leaves it on the
 * service; any other one is hidden on this page.
 */
export function RemoveFlow({ flow, onClose }: FlowViewProps<"remove">) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    const notWorkspace: string[] = [];
    // Named as the operator knows them, before they leave the fleet.
    const removedNames = new Map(flow.targets.map((id) => [id, fleet.snapshot().drones.find((x) => x.id === id)] as const).filter(([, d]) => d).map(([id, d]) => [id, shownName(droneNames.store.get(), d!)]));
    for (const id of flow.targets) {
      const d = fleet.snapshot().drones.find((x) => x.id === id);
      if (!d) continue;
      try {
        if (!(await fleet.remove(d.uuid))) notWorkspace.push(id);
      } catch (e) {
        toast(t("removeDroneFailed", { error: errorText(t, e) }));
        setBusy(false);
        return;
      }
    }
    recordActivity({
      kind: "system",
      level: "warn",
      title: t("removedTitle", { list: flow.targets.map((id) => removedNames.get(id) ?? id).join(", ") }),
      detail: t("queuedFor", { action: t("removeDrones"), n: flow.targets.length }),
      tags: flow.targets,
    });
    hideDrones(notWorkspace);
    setSelection(pageState.get().selection.filter((id) => !flow.targets.includes(id)));
    closeDrawer();
    onClose();
  };
  return (
    <Dialog
      title={t("removeDrones")}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            {t("cancel")}
          </button>
          <button type="button" className="btn danger" data-testid="remove-confirm" disabled={busy || !flow.targets.length} onClick={() => void confirm()}>
            {t("removeDrones")}
          </button>
        </>
      }
    >
      <div className="field">
        <span className="field-label">{t("removeDronesSub")}</span>
        <div className={overviewCss["id-tags"]}>
          {flow.targets.map((id) => (
            <span key={id} className="pill mono">
              {id}
            </span>
          ))}
        </div>
        <p className="hint">{t("removeNote")}</p>
      </div>
    </Dialog>
  );
}
