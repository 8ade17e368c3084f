
/** "{n} min ago" under an hour, else "{n} h ago" with the hours rounded. */
export function relativeTime(t: (key: "minutesAgo" | "hoursAgo", vars: { n: number }) => string, agoMs: number): string {
  const minutes = Math.max(0, Math.floor(agoMs / 60_000));
  if (minutes < 60) return t("minutesAgo", { n: minutes });
  return t("hoursAgo", { n: Math.round(minutes / 60) });
}

/** Avatar initials from the part of an e-mail before the at sign. */
export function initials(email: string): string {
  const local = (email ?? "").split("@")[0].trim();
  if (!local) return "OP";
  const parts = local.split(/[._-]/).filter(Boolean);
  const letters = parts.length >= 2 ? parts[0][0] + parts[1][0] : local.slice(0, 2);
  return letters.toUpperCase() || "OP";
}

function versionParts(v: string): number[] | null {
  const parts = v.trim().replace(/^v/, "").split(".");
  const nums = parts.map((p) => (/^\d+$/.test(p) ? Number(p) : NaN));
  return nums.some(Number.isNaN) ? null : nums;
}

/** True when `a` is a greater version than `b`; a part that is not a number makes it not greater. */
export function isNewerVersion(a: string, b: string): boolean {
  const x = versionParts(a);
  const y = versionParts(b);
  if (!x || !y) return false;
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d > 0;
  }
  return false;
}
