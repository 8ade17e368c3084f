// The page's command list against the backend's own: names, argument keys and kinds,
// optional flags and the window-only mark must agree. Needs the built bridge (VUZI_BRIDGE).
import { execFileSync } from "node:child_process";
import { COMMAND_ARGS, OPERATION_NAMES } from "./contract";

interface BackendArg {
  key: string;
  type: string;
  optional: boolean;
  values?: string[];
}
interface BackendCommand {
  name: string;
  window_only: boolean;
  args: BackendArg[];
}

const bin = process.env.VUZI_BRIDGE;

describe("command contract", () => {
  it("has the bridge to ask", () => {
    expect(bin, "VUZI_BRIDGE names the built vuzi-bridge").toBeTruthy();
  });

  const table = (): BackendCommand[] => JSON.parse(execFileSync(bin!, ["--commands"], { encoding: "utf8" })).commands;

  it("lists the same commands in both places", () => {
    expect(table().map((c) => c.name).sort()).toEqual(Object.keys(COMMAND_ARGS).sort());
  });

  it("agrees on every command's arguments and window-only mark", () => {
    const page = COMMAND_ARGS as Record<string, { windowOnly: boolean; args: { key: string; type: string; optional: boolean }[] }>;
    for (const c of table()) {
      expect({ name: c.name, windowOnly: c.window_only, args: c.args.map(({ key, type, optional }) => ({ key, type, optional })) }).toEqual({
        name: c.name,
        windowOnly: page[c.name].windowOnly,
        args: page[c.name].args,
      });
    }
  });

  it("knows the same operation names", () => {
    const op = table()
      .find((c) => c.name === "run_op")!
      .args.find((a) => a.key === "op")!;
    expect(op.values).toEqual([...OPERATION_NAMES]);
  });
});
