// Calls to the headless bridge, gathered: the calls the page makes within one turn go out as
// one request to "/invoke", and each call's answer comes back as its own line as soon as that
// call ends. A fleet of hundreds costs a few requests a cycle instead of one per call, and a
// slow drone holds up only its own answer.

import { errorText } from "./bridge";

/** How many calls one request carries at most (the bridge takes up to 1,024). */
export const BATCH_MAX = 256;

export const ENDED_EARLY = "the bridge ended its answer before every call was answered";

type Post = <T>(path: string, args: object) => Promise<T>;

interface Pending {
  cmd: string;
  args: object;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

/**
 * Runs `send` in a task of its own right after the current one, with everything the current
 * task and its promise callbacks asked for. A message to itself, not a timer: timers of a page
 * in a background tab are held back for up to a second, and nested ones wait 4 ms.
 */
export function nextTask(): (send: () => void) => void {
  if (typeof MessageChannel === "undefined") return (send) => setTimeout(send, 0);
  const channel = new MessageChannel();
  let waiting: (() => void)[] = [];
  channel.port1.onmessage = () => {
    const run = waiting;
    waiting = [];
    for (const send of run) send();
  };
  return (send) => {
    waiting.push(send);
    if (waiting.length === 1) channel.port2.postMessage(null);
  };
}

/**
 * The headless bridge's `invoke`, gathering calls. `post` sends one call alone (the path
 * "/invoke/NAME", answered {"ok"} or {"error"}); `fetchBatch` sends a batch's body to "/invoke".
 * `schedule` decides when a turn's calls go (the next task, by default).
 */
export function batchingInvoke(
  post: Post,
  fetchBatch: (body: string) => Promise<Response>,
  schedule: (send: () => void) => void = nextTask(),
) {
  let queue: Pending[] = [];

  const flush = () => {
    const calls = queue;
    queue = [];
    for (let i = 0; i < calls.length; i += BATCH_MAX) {
      const part = calls.slice(i, i + BATCH_MAX);
      if (part.length === 1) {
        const [c] = part;
        post("/invoke/" + encodeURIComponent(c.cmd), c.args).then(c.resolve, c.reject);
      } else {
        void sendBatch(part, fetchBatch);
      }
    }
  };

  return <T>(cmd: string, args?: object): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      if (!queue.length) schedule(flush);
      queue.push({ cmd, args: args ?? {}, resolve: resolve as (v: unknown) => void, reject });
    });
}

async function sendBatch(calls: Pending[], fetchBatch: (body: string) => Promise<Response>) {
  const open = new Set(calls.keys());
  const settle = (i: unknown, line: { ok?: unknown; error?: unknown }) => {
    if (typeof i !== "number" || !open.delete(i)) return;
    if ("error" in line) calls[i].reject(String(line.error));
    else calls[i].resolve(line.ok);
  };
  try {
    const res = await fetchBatch(JSON.stringify({ calls: calls.map((c) => ({ cmd: c.cmd, args: c.args })) }));
    if (!res.ok || !res.body) {
      let message = `bridge answered ${res.status}`;
      try {
        const body = (await res.json()) as { error?: unknown };
        if (body && typeof body === "object" && "error" in body) message = String(body.error);
      } catch {
        // the status says it
      }
      throw message;
    }
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let rest = "";
    for (;;) {
      const { value, done } = await reader.read();
      rest += decoder.decode(value, { stream: !done });
      let nl: number;
      while ((nl = rest.indexOf("\n")) >= 0) {
        const line = rest.slice(0, nl);
        rest = rest.slice(nl + 1);
        if (!line) continue;
        const answer = JSON.parse(line) as { i?: unknown; ok?: unknown; error?: unknown };
        if (answer && typeof answer === "object" && ("ok" in answer || "error" in answer)) settle(answer.i, answer);
      }
      if (done) break;
    }
    if (open.size) throw ENDED_EARLY;
  } catch (e) {
    const message = errorText(e);
    for (const i of open) calls[i].reject(message);
    open.clear();
  }
}
