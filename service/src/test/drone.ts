// A drone as the service's tests play it: it keeps the credential a claim hands
// it and signs its requests the way a drone does, written here on its own so
// that a mistake in the service's signing code cannot hide in both.
import { createHash, createHmac, randomBytes } from "node:crypto";
import type { Answer, Running } from "./harness.js";

const sha256 = (t: string) => createHash("sha256").update(t, "utf8").digest("hex");
const hmac = (credential: string, text: string) =>
  createHmac("sha256", Buffer.from(sha256(credential), "hex")).update(text, "utf8").digest("hex");

export interface SignOptions {
  /** Seconds to add to the drone's clock. */
  skew?: number;
  nonce?: string;
  /** Signs with this credential instead of the drone's own. */
  credential?: string | null;
  /** Signs this body but sends `body`. */
  signedBody?: string;
}

export class TestDrone {
  credential: string | null = null;
  /** Seconds the service's clock runs ahead (tests move it forward). */
  clockOffset = 0;

  constructor(private readonly s: Running, readonly hkey: string) {}

  /**
   * What a drone answers when a desktop provisions it: it proves the new
   * credential and, when it held one, signs the handover with the old one.
   */
  provision(credential: string, nonce: string): { proof: string; handover: string | null } {
    const text = `VUZI-CLAIM-1\n${this.hkey}\n${nonce}`;
    const out = { proof: hmac(credential, text), handover: this.credential === null ? null : hmac(this.credential, text) };
    this.credential = credential;
    return out;
  }

  headers(method: string, path: string, body: string, o: SignOptions = {}): Record<string, string> {
    const time = String(Math.floor(Date.now() / 1000) + this.clockOffset + (o.skew ?? 0));
    const nonce = o.nonce ?? randomBytes(12).toString("base64url");
    const credential = o.credential === undefined ? this.credential : o.credential;
    const h: Record<string, string> = { "X-Vuzi-Drone": this.hkey, "X-Vuzi-Time": time, "X-Vuzi-Nonce": nonce };
    if (credential !== null) {
      const text = ["VUZI-DRONE-1", method, path, this.hkey, time, nonce, sha256(o.signedBody ?? body)].join("\n");
      h["X-Vuzi-Signature"] = hmac(credential, text);
    }
    return h;
  }

  async readAssignment(o: SignOptions = {}): Promise<Answer> {
    const path = `/api/v1/builds/assignment/?hkey=${this.hkey}`;
    return this.s.call("GET", path, { headers: this.headers("GET", path, "", o) });
  }

  async reportInstalled(build: string, o: SignOptions & { hkey?: string } = {}): Promise<Answer> {
    const path = "/api/v1/builds/assignment/installed/";
    const body = JSON.stringify({ hkey: o.hkey ?? this.hkey, build });
    return this.s.call("POST", path, { raw: body, headers: this.headers("POST", path, body, o) });
  }

  /** Sends exactly these headers and body again, as a listener on the link could. */
  async resend(method: string, path: string, headers: Record<string, string>, body?: string): Promise<Answer> {
    return this.s.call(method, path, { headers, raw: body });
  }
}

/** A member claims the drone for the workspace, hands the credential to it and confirms with its proofs. */
export async function claim(s: Running, token: string, workspace: string, drone: TestDrone): Promise<Answer> {
  const started = await s.post("drones/claim/", token, { workspace, hkey: drone.hkey });
  if (started.status !== 200) return started;
  const { proof, handover } = drone.provision(started.body.credential, started.body.nonce);
  return s.post("drones/claim/confirm/", token, { workspace, hkey: drone.hkey, nonce: started.body.nonce, proof, handover });
}
