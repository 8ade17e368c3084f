// The page's command list against the backend's own: names, argument keys and kinds,
// optional flags, the window-only mark and the shape of every result must agree, and the
// page's result types must be exactly the types of those shapes. Needs the built bridge
// (VUZI_BRIDGE).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { COMMAND_ARGS, COMMAND_RESULTS, OPERATION_NAMES } from "./contract";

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
  result: unknown;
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

  it("agrees on the shape of every command's result", () => {
    const page = COMMAND_RESULTS as Record<string, unknown>;
    for (const c of table()) expect({ name: c.name, result: c.result }).toEqual({ name: c.name, result: page[c.name] });
  });

  it("types every result exactly as its shape", () => {
    // contract.ts checks this at compile time; compiled here on its own so that a drift
    // fails this test, not only the page's build.
    const here = path.dirname(fileURLToPath(import.meta.url));
    const dir = mkdtempSync(path.join(tmpdir(), "vuzi-contract-"));
    try {
      const config = path.join(dir, "tsconfig.json");
      writeFileSync(
        config,
        JSON.stringify({
          compilerOptions: { strict: true, noEmit: true, target: "ES2021", lib: ["ES2021"], types: [], skipLibCheck: true, module: "ESNext", moduleResolution: "Bundler" },
          files: [path.join(here, "contract.ts")],
        }),
      );
      const tsc = path.join(here, "..", "node_modules", "typescript", "bin", "tsc");
      let out = "";
      try {
        execFileSync(process.execPath, [tsc, "-p", config], { encoding: "utf8" });
      } catch (e) {
        out = String((e as { stdout?: string }).stdout ?? e);
      }
      expect(out).toBe("");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }, 120_000);
});
