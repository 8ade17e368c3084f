import type { FastifyInstance } from "fastify";

// Where an invitation's link leads when the inviter's page is not a web page the service
// knows (the desktop window): what the invitation is and how to accept it in the application.
// The address invited comes from the link's fragment and is shown as text only.
const PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Join a workspace — NORVALE Vuzi</title>
<style>
body{font-family:system-ui,sans-serif;background:#f4f6f9;color:#111827;display:flex;justify-content:center;padding:10vh 1rem}
main{background:#fff;border:1px solid #e5e7eb;border-radius:12px;padding:2rem;max-width:26rem;width:100%}
h1{font-size:1.25rem;margin:0 0 1rem}p{font-size:.95rem;line-height:1.5}b{word-break:break-all}
</style></head><body>
<main><h1>You are invited to a NORVALE Vuzi workspace</h1>
<p>Open NORVALE Vuzi on your desktop and sign in with <b id="e">the address this e-mail came to</b>, or create your account with it. The workspace opens once you are signed in.</p></main>
<script>
const q = new URLSearchParams((location.hash.split("?")[1]) || "");
const e = q.get("email");
if (e) document.getElementById("e").textContent = e;
</script></body></html>`;

export function invitePageRoutes(app: FastifyInstance): void {
  app.get("/invite", async (_req, reply) => {
    reply
      .header("Content-Type", "text/html; charset=utf-8")
      .header("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; form-action 'none'; frame-ancestors 'none'")
      .header("Referrer-Policy", "no-referrer");
    return PAGE;
  });
}
