// A drone proves every request with the credential its workspace gave it when
// it was claimed. The service keeps only the credential's SHA-256, which is the
// HMAC key both sides sign with; the credential itself is never stored or logged.
import { createHash, createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import type { FastifyRequest } from "fastify";
import { clientIp, type Deps } from "./context.js";
import { fail } from "./errors.js";
import type { ClaimRow } from "./store/store.js";
import { isHkey } from "./validate.js";

/** How far a drone's clock may be from the service's, either way. */
export const DRONE_WINDOW_S = 300;
/** How long a started claim waits for the drone's proofs. */
export const CLAIM_TTL_MS = 10 * 60_000;

const NONCE = /^[A-Za-z0-9_-]{16,64}$/;
const HEX64 = /^[0-9a-f]{64}$/;

/** A new credential for a drone: 256 random bits. */
export function newCredential(): string {
  return randomBytes(32).toString("base64url");
}

export function newClaimNonce(): string {
  return randomBytes(18).toString("base64url");
}

/** The key a credential signs with, and the only form in which the service keeps it. */
export function credentialDigest(credential: string): string {
  return createHash("sha256").update(credential, "utf8").digest("hex");
}

function hmacHex(keyDigest: string, text: string): string {
  return createHmac("sha256", Buffer.from(keyDigest, "hex")).update(text, "utf8").digest("hex");
}

/** What a drone signs for one request. */
export function requestText(method: string, path: string, hkey: string, time: string, nonce: string, body: string): string {
  const bodyDigest = createHash("sha256").update(body, "utf8").digest("hex");
  return ["VUZI-DRONE-1", method.toUpperCase(), path, hkey, time, nonce, bodyDigest].join("\n");
}

export function signRequest(keyDigest: string, method: string, path: string, hkey: string, time: string, nonce: string, body: string): string {
  return hmacHex(keyDigest, requestText(method, path, hkey, time, nonce, body));
}

/** What a drone signs when it takes a credential, with the new one and with the one it held. */
export function claimText(hkey: string, nonce: string): string {
  return `VUZI-CLAIM-1\n${hkey}\n${nonce}`;
}

export function claimProof(keyDigest: string, hkey: string, nonce: string): string {
  return hmacHex(keyDigest, claimText(hkey, nonce));
}

/** Compares two hex signatures in constant time; anything that is not 64 hex digits fails. */
export function sameSignature(a: unknown, b: string): boolean {
  if (typeof a !== "string" || !HEX64.test(a)) return false;
  return timingSafeEqual(Buffer.from(a, "hex"), Buffer.from(b, "hex"));
}

function header(req: FastifyRequest, name: string): string | undefined {
  const v = req.headers[name];
  return typeof v === "string" ? v : undefined;
}

/**
 * The claim of the drone that signed this request; "not authorised" for no,
 * a wrong, an old or a replayed signature, and for a time outside the window.
 * Addresses are counted before any check, drones only once they proved
 * themselves, so that strangers cannot use up a drone's allowance.
 */
export async function droneCaller(d: Deps, req: FastifyRequest): Promise<ClaimRow> {
  if (!(await d.dronePerIp.take(`ip:${clientIp(req)}`))) fail("tooManyRequests");
  const hkey = (header(req, "x-vuzi-drone") ?? "").toLowerCase();
  const time = header(req, "x-vuzi-time") ?? "";
  const nonce = header(req, "x-vuzi-nonce") ?? "";
  const signature = header(req, "x-vuzi-signature");
  if (!isHkey(hkey) || !/^[0-9]{1,12}$/.test(time) || !NONCE.test(nonce) || signature === undefined) fail("not authorised");
  const now = d.clock.now();
  const t = Number(time) * 1000;
  if (Math.abs(now - t) > DRONE_WINDOW_S * 1000) fail("not authorised");
  const claim = await d.store.claim(hkey);
  const body = (req as FastifyRequest & { rawBody?: string }).rawBody ?? "";
  // A drone nobody claimed is checked against a throwaway key, so both refusals take as long.
  const key = claim?.keyDigest ?? credentialDigest(newCredential());
  const want = signRequest(key, req.method, req.url, hkey, time, nonce, body);
  if (!sameSignature(signature, want) || !claim) fail("not authorised");
  // Signatures seen within the time window are kept, so a captured request cannot be sent again.
  if (!(await d.store.firstUse(want, t + DRONE_WINDOW_S * 1000))) fail("not authorised");
  if (!(await d.dronePerKey.take(`drone:${hkey}`))) fail("tooManyRequests");
  return claim;
}
