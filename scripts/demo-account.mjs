// Makes the demo account on a local workspace service that runs with --dev-outbox, or gives it
// a new password when it exists already, and prints the e-mail and password to sign in with.
//   node scripts/demo-account.mjs SERVICE_URL EMAIL
import { randomBytes } from "node:crypto";

const [base, email] = process.argv.slice(2);
if (!base || !email) {
  console.error("usage: node scripts/demo-account.mjs SERVICE_URL EMAIL");
  process.exit(2);
}

async function call(method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: body ? { "Content-Type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  return { status: res.status, body: await res.json().catch(() => null) };
}

async function newest(kind) {
  const r = await call("GET", "/dev/outbox?email=" + encodeURIComponent(email));
  return (r.body?.messages ?? []).filter((m) => m.kind === kind).at(-1) ?? null;
}

function fail(what, r) {
  console.error(`demo account: ${what}: ${r.status} ${JSON.stringify(r.body)}`);
  process.exit(1);
}

// A password that passes every strength rule: letters of both cases, digits and a symbol.
const password = "Vz-" + randomBytes(9).toString("base64url").replace(/[^A-Za-z0-9]/g, "x") + "7a";

const reg = await call("POST", "/api/v1/auth/register/", { email, password });
if (reg.status === 200) {
  const msg = await newest("verification");
  if (!msg?.code) fail("no verification code in the outbox", reg);
  const v = await call("POST", "/api/v1/auth/verify/", { email, code: msg.code });
  if (v.status !== 200) fail("verification refused", v);
} else if (reg.body?.error === "emailExists") {
  const r = await call("POST", "/api/v1/auth/password/reset/", { email });
  if (r.status !== 200) fail("password reset refused", r);
  const token = /#token=([^&\s]+)/.exec((await newest("reset"))?.link ?? "")?.[1];
  if (!token) fail("no reset link in the outbox", r);
  const s = await call("POST", "/api/v1/auth/password/set/", { token, password });
  if (s.status !== 200) fail("new password refused", s);
} else {
  fail("registration refused", reg);
}
console.log(`email ${email}`);
console.log(`password ${password}`);
