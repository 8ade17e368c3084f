// The backend of sample mode: the page in a plain browser, with neither the desktop window nor
// the headless bridge behind it. It answers the few commands that have a sample answer; every
// other command of the table is refused as the page without a bridge always was, and a command
// the table does not list is refused as the real backend refuses it.

import { NO_BRIDGE, type Bridge, type Invoke } from "../lib/bridge";
import { COMMAND_ARGS, type ArgsOf, type CommandName, type ResultOf } from "../lib/contract";
import { SAMPLE_OPERATION_FAILURE } from "../model/sample";

/** The flight-records portal's own login page. */
export const PORTAL_LOGIN = "https://portal.norvale.com/login/";

type Answers = { [C in CommandName]?: (args: ArgsOf<C>) => ResultOf<C> | Promise<ResultOf<C>> };

const hostForUrl = (host: string) => (host.includes(":") ? `[${host}]` : host);

/** What the sample backend answers: links open in a new tab of this browser, operations fail. */
export function sampleAnswers(win: Window = window): Answers {
  return {
    // Every drone answers that there is no backend to carry the operation out.
    run_op: () => ({ kind: "failed", detail: SAMPLE_OPERATION_FAILURE }),
    open_module: ({ address, port }) => {
      const url = `http://${hostForUrl(address)}:${port}`;
      win.open(url, "_blank", "noopener");
      return url;
    },
    open_flight_records: () => {
      win.open(PORTAL_LOGIN, "_blank", "noopener,noreferrer");
      return PORTAL_LOGIN;
    },
  };
}

function caller(win: Window) {
  const answers = sampleAnswers(win) as Record<string, ((args: object) => unknown) | undefined>;
  return async (cmd: string, args?: object): Promise<unknown> => {
    if (!Object.prototype.hasOwnProperty.call(COMMAND_ARGS, cmd)) throw `unknown command: ${cmd}`;
    const answer = answers[cmd];
    if (!answer) throw NO_BRIDGE;
    return answer(args ?? {});
  };
}

/** The sample backend's `invoke`: rejects with a message string, as every backend does. */
export const sampleInvoke = (win: Window = window): Invoke => caller(win) as Invoke;

/** The sample backend as the page's bridge; "none": there is no window or bridge behind the page. */
export function sampleBridge(win: Window = window): Bridge {
  const call = caller(win);
  return { kind: "none", invoke: <T>(cmd: string, args?: object) => call(cmd, args) as Promise<T> };
}
