import { refuse } from "./errors.js";

// A small checker for request bodies, queries and path parameters: each
// checker returns the typed value or throws requestRejected (400) naming the
// JSON path of what it refused. Unknown members are ignored so that a newer
// page can send more than this service reads.

export type Check<T> = (value: unknown, path: string) => T;

function reject(path: string): never {
  refuse("requestRejected", path);
}

/** The path of a member: "$.name" for a plain name, else "$[\"a.b\"]". */
export function memberPath(path: string, key: string): string {
  return /^[A-Za-z_][A-Za-z0-9_]*$/.test(key) ? `${path}.${key}` : `${path}[${JSON.stringify(key)}]`;
}

export function str(opts: { max?: number; min?: number; trim?: boolean } = {}): Check<string> {
  const max = opts.max ?? 1000;
  const min = opts.min ?? 0;
  return (v, path) => {
    if (typeof v !== "string") reject(path);
    const s = opts.trim ? v.trim() : v;
    if (s.length < min || s.length > max) reject(path);
    return s;
  };
}

export function bool(): Check<boolean> {
  return (v, path) => (typeof v === "boolean" ? v : reject(path));
}

export function oneOf<T extends string>(values: readonly T[]): Check<T> {
  return (v, path) => (typeof v === "string" && (values as readonly string[]).includes(v) ? (v as T) : reject(path));
}

export function nullable<T>(inner: Check<T>): Check<T | null> {
  return (v, path) => (v === null ? null : inner(v, path));
}

export function optional<T>(inner: Check<T>): Check<T | undefined> {
  return (v, path) => (v === undefined ? undefined : inner(v, path));
}

export function list<T>(inner: Check<T>, max = 1000): Check<T[]> {
  return (v, path) => {
    if (!Array.isArray(v) || v.length > max) reject(path);
    return v.map((x, i) => inner(x, `${path}[${i}]`));
  };
}

/** A JSON object used as a map with string keys; with `keys`, only those keys. */
export function record<T>(inner: Check<T>, opts: { maxKeys?: number; maxKey?: number; keys?: ReadonlySet<string> } = {}): Check<Record<string, T>> {
  return (v, path) => {
    if (typeof v !== "object" || v === null || Array.isArray(v)) reject(path);
    const entries = Object.entries(v);
    if (entries.length > (opts.maxKeys ?? 1000)) reject(path);
    const out: Record<string, T> = Object.create(null);
    for (const [k, x] of entries) {
      if (k.length === 0 || k.length > (opts.maxKey ?? 200)) reject(path);
      if (opts.keys && !opts.keys.has(k)) reject(memberPath(path, k));
      out[k] = inner(x, memberPath(path, k));
    }
    return out;
  };
}

/** A whole number as a query carries it (text of up to 9 digits); absent or empty: undefined. */
export function count(): Check<number | undefined> {
  return (v, path) => {
    if (v === undefined || v === "") return undefined;
    if (typeof v === "string" && /^[0-9]{1,9}$/.test(v)) return Number(v);
    return reject(path);
  };
}

type Shape = Record<string, Check<unknown>>;
type Out<S extends Shape> = { [K in keyof S]: ReturnType<S[K]> };

export function obj<S extends Shape>(shape: S): Check<Out<S>> {
  return (v, path) => {
    if (typeof v !== "object" || v === null || Array.isArray(v)) reject(path);
    const src = v as Record<string, unknown>;
    const out: Record<string, unknown> = {};
    for (const [k, check] of Object.entries(shape)) {
      const x = Object.prototype.hasOwnProperty.call(src, k) ? src[k] : undefined;
      out[k] = check(x, `${path}.${k}`);
    }
    return out as Out<S>;
  };
}

/** Checks a body, a query or path parameters; an absent one counts as an empty object. */
export function parse<T>(check: Check<T>, value: unknown): T {
  return check(value ?? {}, "$");
}

// ---------------------------------------------------------------- domain checks

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/;

// Characters that draw nothing or move text around; an address holding one is refused.
const INVISIBLE = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}\u034f\u115f\u1160\u3164\uffa0]/u;

/**
 * The one form of an address that two look-alike spellings share: compatibility
 * forms folded (full-width letters, the Kelvin sign), lower case, and without
 * the trailing dot a domain may be written with.
 */
export function emailKey(v: string): string {
  const e = v.normalize("NFKC").toLowerCase().normalize("NFKC").trim();
  const at = e.lastIndexOf("@");
  return at < 0 ? e : e.slice(0, at + 1) + e.slice(at + 1).replace(/\.$/, "");
}

/** The address in its one form (emailKey), or emailInvalid naming `field`. */
export function normEmail(v: unknown, field = "$.email"): string {
  if (typeof v !== "string" || INVISIBLE.test(v.trim())) refuse("emailInvalid", field);
  const e = emailKey(v);
  if (e.length > 254 || !EMAIL.test(e) || INVISIBLE.test(e)) refuse("emailInvalid", field);
  return e;
}

const HKEY = /^[0-9a-f]{32}$/;
export function isHkey(v: string): boolean {
  return HKEY.test(v);
}

/** Hardware key in lower case, or requestRejected. */
export function hkey(): Check<string> {
  return (v, path) => {
    if (typeof v !== "string") reject(path);
    const k = v.trim().toLowerCase();
    return HKEY.test(k) ? k : reject(path);
  };
}

/**
 * Hardware keys joined by "," as a query carries them: at most 1000, each
 * trimmed and in lower case, repeats left out; "" is the empty list.
 */
export function keyList(): Check<string> {
  return (v, path) => {
    if (typeof v !== "string" || v.length > 40_000) reject(path);
    const keys = [...new Set(v.split(",").map((k) => k.trim().toLowerCase()).filter((k) => k !== ""))];
    if (keys.length > 1000 || !keys.every(isHkey)) reject(path);
    return keys.join(",");
  };
}

/** The keys of a checked keyList; undefined when the query had none. */
export function splitKeys(v: string | undefined): string[] | undefined {
  return v === undefined ? undefined : v === "" ? [] : v.split(",");
}

/** A typed drone address as its bare host (normHost). */
export function host(): Check<string> {
  return (v, path) => {
    if (typeof v !== "string") reject(path);
    return normHost(v) ?? reject(path);
  };
}

const LABEL = /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/;

/**
 * The bare host of a typed drone address: the same rules as the page's add
 * dialog (http/https only, no credentials, brackets and trailing dot removed,
 * lower case, IPv6 or valid DNS labels). Null when it is not one.
 */
export function normHost(text: string): string | null {
  const t = text.trim();
  if (t === "" || t.length > 300) return null;
  let url: URL;
  try {
    url = new URL(t.includes("://") ? t : `http://${t}`);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  if (url.username !== "" || url.password !== "") return null;
  let host = url.hostname.toLowerCase();
  if (host.startsWith("[") && host.endsWith("]")) host = host.slice(1, -1);
  if (host.endsWith(".")) host = host.slice(0, -1);
  if (host === "") return null;
  if (host.includes(":")) return host;
  if (host.length > 253) return null;
  return host.split(".").every((l) => LABEL.test(l)) ? host : null;
}
