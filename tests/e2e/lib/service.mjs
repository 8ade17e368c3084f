// The workspace service for end-to-end tests: the built service (service/dist) on a fresh
// database, with the development outbox so that accounts can be made. Runs inside the
// test's namespace like everything else.
import { spawn } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { root, tempDir } from './harness.mjs';

export async function startService({ host = '127.0.0.1', port = 0, catalogue } = {}) {
  const dir = tempDir('vuzi-service-');
  const args = [path.join(root, 'service', 'dist', 'main.js'), '--host', host, '--port', String(port),
    '--db', path.join(dir, 'workspace.sqlite3'), '--outbox', path.join(dir, 'outbox.jsonl'), '--dev-outbox'];
  if (catalogue) {
    const file = path.join(dir, 'builds.json');
    writeFileSync(file, JSON.stringify(catalogue));
    args.push('--catalogue', file);
  } else {
    args.push('--catalogue', path.join(root, 'service', 'catalogue', 'builds.json'));
  }
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, XDG_DATA_HOME: dir } });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const first = await new Promise((resolve, reject) => {
    const rl = readline.createInterface({ input: child.stdout });
    const t = setTimeout(() => reject(new Error('service did not start: ' + stderr)), 30000);
    rl.once('line', (l) => { clearTimeout(t); resolve(l); });
    child.once('exit', (code) => reject(new Error(`service exited with ${code}: ${stderr}`)));
  }).catch((e) => {
    child.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
    throw e;
  });
  const m = /^listening on (http:\/\/[^ ]+)$/.exec(first);
  if (!m) throw new Error('unexpected first line of the service: ' + first);
  const base = m[1];
  const service = {
    base,
    async call(method, p, { token, body, query } = {}) {
      const url = new URL(p.startsWith('/') ? p : `/api/v1/${p}`, base);
      for (const [k, v] of Object.entries(query ?? {})) url.searchParams.set(k, v);
      const headers = {};
      if (token) headers['X-Vuzi-Token'] = token;
      if (body !== undefined) headers['Content-Type'] = 'application/json';
      const r = await fetch(url, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
      const text = await r.text();
      return { status: r.status, body: text ? JSON.parse(text) : null };
    },
    // Makes an account and answers its token.
    async signUp(email, password = 'Correct-horse-9') {
      let r = await service.call('POST', 'auth/register/', { body: { email, password } });
      if (r.status !== 200) throw new Error(`register: ${r.status} ${JSON.stringify(r.body)}`);
      const box = await service.call('GET', '/dev/outbox', { query: { email } });
      const code = box.body.messages.filter((x) => x.kind === 'verification').at(-1).code;
      r = await service.call('POST', 'auth/verify/', { body: { email, code } });
      if (r.status !== 200) throw new Error(`verify: ${r.status} ${JSON.stringify(r.body)}`);
      return r.body.token;
    },
    // Claims a drone for the workspace as the page does: the service issues a credential,
    // the bridge hands it to the drone at `address`, and the drone's proofs go back.
    // Answers the confirmation, or the drone's refusal ({status: 0, outcome}).
    async claim(bridge, token, workspace, hkey, address, password = null) {
      const started = await service.call('POST', 'drones/claim/', { token, body: { workspace, hkey } });
      if (started.status !== 200) return started;
      const outcome = await bridge.ok('provision_drone', { address, credential: started.body.credential, nonce: started.body.nonce, password });
      if (outcome.kind !== 'done') return { status: 0, outcome };
      return service.call('POST', 'drones/claim/confirm/', {
        token, body: { workspace, hkey, nonce: started.body.nonce, proof: outcome.proof, handover: outcome.handover },
      });
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return service;
}
