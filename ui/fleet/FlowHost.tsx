import { useEffect } from "react";
import { closeFlow, useFlowView, useOpenFlow } from "./flows";

/** Draws the open flow with the view registered for its kind; leaving the page closes it. */
export function FlowHost() {
  const flow = useOpenFlow();
  const View = useFlowView(flow?.kind);
  useEffect(() => () => closeFlow(), []);
  if (!flow || !View) return null;
  return <View key={flowKey(flow)} flow={flow} onClose={closeFlow} />;
}

const flowKey = (f: NonNullable<ReturnType<typeof useOpenFlow>>) => JSON.stringify(f);
