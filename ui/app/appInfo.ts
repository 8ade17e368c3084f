import { createStore, useStore } from "../lib/store";
import type { Invoke } from "../lib/bridge";

/** "NORVALE Vuzi 0.1.38" from the backend, once known. */
export const appLine = createStore<string | null>(null);
export const useAppLine = () => useStore(appLine);

/** Asks the backend who it is, once; failures leave the line out. */
export function loadAppInfo(call: Invoke) {
  void call("app_info").then(
    (info) => {
      if (info && typeof info.name === "string" && typeof info.version === "string") appLine.set(`${info.name} ${info.version}`);
    },
    () => undefined,
  );
}
