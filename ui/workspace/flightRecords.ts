// Opening a client's flight records: a records session from the service when it has a
// portal configured, else the portal's own login link.

import { invoke, isSampleMode } from "../lib/bridge";
import type { RecordsSessionAnswer } from "../model/service";
import { post } from "./client";

export const PORTAL_LOGIN = "https://portal.norvale.com/login/";

export async function openFlightRecords(clientId: string, win: Window = window): Promise<string> {
  if (isSampleMode()) {
    win.open(PORTAL_LOGIN, "_blank", "noopener,noreferrer");
    return PORTAL_LOGIN;
  }
  let answer: RecordsSessionAnswer | null = null;
  try {
    answer = await post<RecordsSessionAnswer>("cloud/records-session/", { key_id: clientId });
  } catch {
    answer = null;
  }
  if (answer?.url) return invoke("open_portal_link", { url: answer.url });
  return invoke("open_flight_records", { clientId });
}
