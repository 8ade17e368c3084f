// Which drones the active workspace has claimed, and claiming one: the service issues a
// credential, the backend hands it to the drone on the drone's own network, and the drone's
// proofs go back to the service. The credential passes through here only in memory.

import type { ProvisionOutcome } from "../lib/contract";
import { createStore, type Store } from "../lib/store";
import type { Get, Post } from "../workspace/client";

export interface ClaimsDeps {
  get: Get;
  post: Post;
  provision(args: { address: string; credential: string; nonce: string; password: string | null }): Promise<ProvisionOutcome>;
  /** The active workspace and the acting e-mail. */
  workspace(): { code: string | null; email: string };
}

export interface ClaimsState {
  /** The workspace these claims belong to. */
  workspace: string | null;
  /** Hardware keys (lower case) the workspace holds. */
  claimed: ReadonlySet<string>;
  /** Claims in progress, by hardware key. */
  busy: ReadonlySet<string>;
}

/** How a claim ended: done, the drone wants its password (or refused the one given), or the error text. */
export type ClaimResult = { kind: "done" } | { kind: "needs_password" } | { kind: "failed"; detail: string };

const EMPTY: ClaimsState = { workspace: null, claimed: new Set(), busy: new Set() };

export class ClaimsModel {
  readonly store: Store<ClaimsState> = createStore(EMPTY);
  private asked = "";

  constructor(private readonly deps: ClaimsDeps) {}

  get state(): ClaimsState {
    return this.store.get();
  }

  isClaimed(hkey: string): boolean {
    const { code } = this.deps.workspace();
    return this.state.workspace === code && this.state.claimed.has(hkey.toLowerCase());
  }

  /** Asks which of these drones the active workspace holds; the same question is not asked twice in a row. */
  async refresh(hkeys: readonly string[], force = false): Promise<void> {
    const { code } = this.deps.workspace();
    const keys = [...new Set(hkeys.map((k) => k.toLowerCase()).filter((k) => /^[0-9a-f]{32}$/.test(k)))].sort();
    const question = `${code}|${keys.join(",")}`;
    if (!code || !keys.length) {
      if (this.state.workspace !== code) this.store.set({ ...EMPTY, workspace: code });
      return;
    }
    if (!force && question === this.asked) return;
    this.asked = question;
    try {
      const a = await this.deps.get("drones/claimed/", { workspace: code, hkeys: keys.join(",") });
      if (this.deps.workspace().code !== code) return;
      // The answer covers the keys asked about; what is known of other drones stays.
      this.store.set((s) => {
        const claimed = new Set([...(s.workspace === code ? s.claimed : [])].filter((k) => !keys.includes(k)));
        for (const k of Object.keys(a.claimed)) claimed.add(k);
        return { ...s, workspace: code, claimed };
      });
    } catch {
      // Asked again with the next change; what was known stays.
      this.asked = "";
    }
  }

  /** Claims the drone at `address` for the active workspace. */
  async claim(hkey: string, address: string, password: string | null): Promise<ClaimResult> {
    const { code, email } = this.deps.workspace();
    const key = hkey.toLowerCase();
    if (!code) return { kind: "failed", detail: "noWorkspaceYet" };
    this.setBusy(key, true);
    try {
      const started = await this.deps.post("drones/claim/", { workspace: code, hkey: key, by: email });
      const out = await this.deps.provision({ address, credential: started.credential, nonce: started.nonce, password });
      if (out.kind !== "done") return out;
      await this.deps.post("drones/claim/confirm/", {
        workspace: code, hkey: key, nonce: started.nonce, proof: out.proof, handover: out.handover, by: email,
      });
      this.store.set((s) => ({ ...s, workspace: code, claimed: new Set([...(s.workspace === code ? s.claimed : []), key]) }));
      return { kind: "done" };
    } catch (e) {
      return { kind: "failed", detail: e instanceof Error ? e.message : String(e) };
    } finally {
      this.setBusy(key, false);
    }
  }

  private setBusy(key: string, on: boolean) {
    this.store.set((s) => {
      const busy = new Set(s.busy);
      if (on) busy.add(key);
      else busy.delete(key);
      return { ...s, busy };
    });
  }
}
