import type { FastifyInstance } from "fastify";

// The page behind the e-mailed reset link: a form that sends the token from
// the link's fragment and the new password to auth/password/set/.
const PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Set a new password — NORVALE Vuzi</title>
<style>
body{font-family:system-ui,sans-serif;background:#f4f6f9;color:#111827;display:flex;justify-content:center;padding:10vh 1rem}
form{background:#fff;border:1px solid #e5e7eb;border-radius:12px;padding:2rem;max-width:22rem;width:100%}
h1{font-size:1.25rem;margin:0 0 1rem}label{display:block;margin:.75rem 0 .25rem;font-size:.9rem}
input{width:100%;box-sizing:border-box;padding:.55rem;border:1px solid #d1d5db;border-radius:8px}
button{margin-top:1.25rem;width:100%;padding:.6rem;border:0;border-radius:8px;background:#2563eb;color:#fff;font-weight:600}
p{min-height:1.25rem;font-size:.9rem}
</style></head><body>
<form id="f"><h1>Set a new password</h1>
<label for="p1">New password</label><input id="p1" type="password" autocomplete="new-password" minlength="8" required>
<label for="p2">Confirm password</label><input id="p2" type="password" autocomplete="new-password" minlength="8" required>
<button type="submit">Save password</button><p id="m" role="status"></p></form>
<script>
const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
const m = document.getElementById("m");
document.getElementById("f").addEventListener("submit", async (e) => {
  e.preventDefault();
  const p1 = document.getElementById("p1").value, p2 = document.getElementById("p2").value;
  if (p1 !== p2) { m.textContent = "Passwords do not match."; return; }
  const r = await fetch("/api/v1/auth/password/set/", { method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ token, password: p1 }) }).catch(() => null);
  const body = r ? await r.json().catch(() => ({})) : {};
  m.textContent = r && r.ok ? "Password changed. Sign in to NORVALE Vuzi with it."
    : body.error === "passwordWeak" ? "Use at least 8 characters."
    : body.error === "codeExpired" ? "This link has expired or was used. Ask for a new one."
    : "Something went wrong. Try again.";
});
</script></body></html>`;

export function resetPageRoutes(app: FastifyInstance): void {
  app.get("/reset-password", async (_req, reply) => {
    reply
      .header("Content-Type", "text/html; charset=utf-8")
      .header("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; form-action 'none'; frame-ancestors 'none'")
      .header("Referrer-Policy", "no-referrer");
    return PAGE;
  });
}
