import type { InstallProgress } from "../lib/contract";
import { barPct, failureRecord, progressAction, shownPct, type Action, type Stage } from "./progress";

const own = (stage: Stage) => ({ stage, adopted: false });
const adopted = (stage: Stage) => ({ stage, adopted: true });

describe("progress actions", () => {
  it.each<[string, InstallProgress, { stage: Stage; adopted: boolean }, Action]>([
    ["downloading with a percentage", { stage: "downloading", pct: 45 }, own("queued"), { kind: "set", stage: "downloading", pct: 45 }],
    ["downloading without one keeps the percentage", { stage: "downloading", pct: null }, own("downloading"), { kind: "set", stage: "downloading" }],
    ["downloading after done", { stage: "downloading", pct: 0 }, own("done"), { kind: "set", stage: "downloading", pct: 0 }],
    ["installing", { stage: "installing" }, own("downloading"), { kind: "set", stage: "installing", pct: 100 }],
    ["restarting", { stage: "restarting" }, adopted("installing"), { kind: "set", stage: "restart", pct: 50 }],
    ["failed", { stage: "failed", message: "Download failed at 50%" }, own("downloading"), { kind: "set", stage: "failed", note: "Download failed at 50%" }],
    ["done", { stage: "done" }, own("restart"), { kind: "finish" }],
    ["done on a queued row", { stage: "done" }, own("queued"), { kind: "finish" }],
    ["idle after installing", { stage: "idle" }, own("restart"), { kind: "finish" }],
    ["idle after downloading", { stage: "idle" }, own("downloading"), { kind: "finish" }],
    ["idle while done", { stage: "idle" }, own("done"), { kind: "finish" }],
    ["idle on an adopted queued row", { stage: "idle" }, adopted("queued"), { kind: "retire" }],
    ["idle on an own queued row", { stage: "idle" }, own("queued"), { kind: "set", stage: "queued", pct: 0 }],
    ["idle while the source's settings are read", { stage: "idle" }, own("reading"), { kind: "set", stage: "reading", pct: 0 }],
    ["idle after a failure keeps it shown", { stage: "idle" }, own("failed"), { kind: "none" }],
    ["unreachable while downloading is the restart", { stage: "unreachable" }, own("downloading"), { kind: "set", stage: "restart", pct: 50 }],
    ["unreachable while installing is the restart", { stage: "unreachable" }, adopted("installing"), { kind: "set", stage: "restart", pct: 50 }],
    ["unreachable while queued", { stage: "unreachable" }, own("queued"), { kind: "none" }],
    ["unreachable while restarting", { stage: "unreachable" }, own("restart"), { kind: "none" }],
    ["unreachable while sending settings", { stage: "unreachable" }, own("configuring"), { kind: "none" }],
    ["a line that matches no rule", { stage: "other", line: "warming up" }, own("downloading"), { kind: "none" }],
  ])("%s", (_, p, row, want) => {
    expect(progressAction(p, row)).toEqual(want);
  });

  it.each<[Stage, number, number, number]>([
    ["downloading", 45.6, 46, 46],
    ["downloading", 130, 100, 100],
    ["restart", 50, 50, 100],
    ["done", 100, 100, 100],
    ["installing", 100, 100, 100],
    ["queued", 0, 0, 0],
  ])("%s at %d shows %d with a bar at %d", (stage, pct, shown, bar) => {
    expect(shownPct(pct)).toBe(shown);
    expect(barPct(stage, pct)).toBe(bar);
  });
});

describe("the record of a failed install", () => {
  const t = (_k: "installFailedOn", v: { name: string }) => `Install failed on ${v.name}`;
  it.each([
    ["a drone's message, whole", { id: "C3", name: "Condor-311", build: "Oct 28 2026 14:02:11 corvel-flight 4.12.0 [Corvel 4.12]", note: "Download failed at 50%: connection reset by the build server" }, "Corvel 4.12: Download failed at 50%: connection reset by the build server", ["C3", "Corvel 4.12"]],
    ["a note of the job's own, translated", { id: "C3", name: "Condor-311", build: "", note: "noPack" }, "NO PACK", ["C3"]],
    ["no note", { id: "C3", name: "Condor-311", build: "wendra-nav 2.3.1" }, "wendra-nav 2.3.1", ["C3", "wendra-nav 2.3.1"]],
  ])("%s", (_name, row, detail, tags) => {
    const r = failureRecord(row, t, (n) => (n === "noPack" ? "NO PACK" : n));
    expect(r).toEqual({ kind: "build", level: "warn", title: "Install failed on Condor-311", detail, tags });
  });
});
