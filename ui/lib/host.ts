// The one host check of every form that takes a drone's address: a host name, an IPv4 or
// IPv6 literal, or an http(s) URL around one. The browser's URL parser applies the same
// host rules as the backend (IPv4 number forms, internationalised names).

const LABEL = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/;

/** The bare host of the text, lower case, or null when it is not a usable host. */
export function normaliseHost(text: string): string | null {
  const v = text.trim();
  if (!v) return null;
  let url: URL;
  try {
    url = new URL(v.includes("://") ? v : "http://" + v);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  if (url.username || url.password) return null;
  const host = url.hostname.replace(/^\[|\]$/g, "").replace(/\.$/, "").toLowerCase();
  if (!host) return null;
  if (host.includes(":")) return host; // IPv6
  return host.split(".").every((l) => LABEL.test(l)) ? host : null;
}

export const isValidHost = (text: string) => normaliseHost(text) !== null;
