// Opening a client's flight records: a records session from the service when it has a
// portal configured, else the portal's own login link.

import { invoke, openInThisBrowser, opensLinksItself } from "../lib/bridge";
import type { RecordsSessionAnswer } from "../model/service";
import { post } from "./client";

/** `blocked` is the message when the browser the page runs in refuses the new tab. */
export async function openFlightRecords(clientId: string, blocked: string, win: Window = window): Promise<string> {
  let answer: RecordsSessionAnswer | null = null;
  try {
    answer = await post("cloud/records-session/", { key_id: clientId });
  } catch {
    answer = null;
  }
  // The backend checks (and builds) the link; in a browser the page then opens it itself.
  const url = answer?.url ? await invoke("open_portal_link", { url: answer.url }) : await invoke("open_flight_records", { clientId });
  if (opensLinksItself()) openInThisBrowser(url, blocked, win);
  return url;
}
