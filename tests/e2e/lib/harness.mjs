// Test harness for end-to-end tests: starts the headless bridge and simulated drones as
// child processes and talks to the bridge over loopback. Tests using it run inside a
// network namespace made by scripts/in-netns.sh, never in the host's.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import http from 'node:http';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { shapeMismatch } from './shape.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
// VUZI_BIN_DIR picks another build (the benchmarks use an optimised one).
export const bin = (name) => path.join(process.env.VUZI_BIN_DIR ?? path.join(root, 'build', 'bin'), name);
// VUZI_BRIDGE_EXE runs the Windows build's bridge (vuzi-bridge.exe) under Wine instead of
// the Linux one; it keeps its data folder in the roaming application data, which
// scripts/wine-run.sh points at the test's folder.
const bridgeExe = process.env.VUZI_BRIDGE_EXE;
export const bridgePlatform = bridgeExe ? 'windows' : 'linux';
const wineRun = path.join(root, 'scripts', 'wine-run.sh');

if (process.env.VUZI_NETNS_INSIDE === undefined) {
  throw new Error('end-to-end tests must run inside scripts/in-netns.sh');
}

// How long a child may take to say it is ready. Wine starts a server and loads its system
// libraries for every program it runs, which on a busy machine takes far longer.
const STARTUP_MS = 30000;
const BRIDGE_STARTUP_MS = bridgeExe ? 180000 : STARTUP_MS;

// The Wine prefix every bridge of this run copies, made once, before the first bridge, in
// a folder of this run's own: making a prefix takes Wine a minute or more, which no bridge
// start should wait for.
let winePrefix;
function wineTemplate() {
  if (!winePrefix) {
    const dir = mkdtempSync(path.join(tmpdir(), 'vuzi-wine-'));
    winePrefix = path.join(dir, 'prefix');
    process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
    execFileSync(wineRun, ['--prepare'], { env: { ...process.env, VUZI_WINE_TEMPLATE: winePrefix }, stdio: ['ignore', 'inherit', 'inherit'] });
  }
  return winePrefix;
}

// Lines of a child's stdout, one promise per line.
// Windows programs end their lines with CR LF: the CR is no part of the line, and a CR and
// LF that arrive in two reads are still one line end.
function lineReader(child) {
  const rl = readline.createInterface({ input: child.stdout, crlfDelay: Infinity });
  const queue = [];
  const waiters = [];
  rl.on('line', (raw) => {
    const l = raw.replace(/\r$/, '');
    waiters.length ? waiters.shift()(l) : queue.push(l);
  });
  return (ms = 10000) =>
    new Promise((resolve, reject) => {
      if (queue.length) return resolve(queue.shift());
      const t = setTimeout(() => reject(new Error('no output in time')), ms);
      waiters.push((l) => { clearTimeout(t); resolve(l); });
    });
}

export function tempDir(prefix = 'vuzi-e2e-') {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

// Starts vuzi-sim with a fleet. `service`: the workspace service the drones ask for their
// assigned build; `state`: the folder where the drones keep their credentials. The answer's `control(id, changes)` changes a drone through the simulator's
// control (power, faults, install failure) and answers its new state.
export async function startSim(fleet, { service, state } = {}) {
  const dir = tempDir('vuzi-fleet-');
  const file = path.join(dir, 'fleet.json');
  writeFileSync(file, JSON.stringify(fleet, null, 2));
  const args = ['--fleet', file, '--control', '127.0.0.1:0'];
  if (service) args.push('--service', service);
  if (state) args.push('--state', state);
  const child = spawn(bin('vuzi-sim'), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const next = lineReader(child);
  let control;
  try {
    // Generous: an instrumented build on a busy machine starts slowly.
    const first = await next(STARTUP_MS);
    if (!first.startsWith('serving')) throw new Error(first);
    control = (await next(STARTUP_MS)).replace(/^control /, '');
  } catch (e) {
    child.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
    throw new Error('simulated drones did not start: ' + e.message);
  }
  const request = (method, p, body) => new Promise((resolve, reject) => {
    const req = http.request(control + p, { method, headers: { 'Content-Type': 'application/json' } }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (data += c));
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(data) }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(JSON.stringify(body));
    req.end();
  });
  return {
    control: async (id, changes) => {
      const r = await request('POST', '/drones/' + encodeURIComponent(id), changes);
      if (r.status !== 200) throw new Error(`control of ${id}: ${r.status} ${JSON.stringify(r.body)}`);
      return r.body;
    },
    controlRaw: request,
    stop: async () => { child.kill('SIGTERM'); await new Promise((r) => child.once('exit', r)); rmSync(dir, { recursive: true, force: true }); },
  };
}

// The result shape of every command, as the bridge's own command table declares it.
let resultShapes;
function resultShape(name) {
  resultShapes ??= new Map(
    JSON.parse(execFileSync(bin('vuzi-bridge'), ['--commands'], { encoding: 'utf8' })).commands.map((c) => [c.name, c.result]),
  );
  return resultShapes.get(name);
}

// Every answer a suite receives must have the shape its command declares.
function checkAnswer(name, args, answer) {
  if (!('ok' in answer)) return;
  const shape = resultShape(name);
  assert.ok(shape, `${name} answered, but the command table has no such command`);
  const bad = shapeMismatch(shape, answer.ok);
  assert.equal(bad, null, `${name} ${JSON.stringify(args)} answered in a form it does not declare (${bad}): ${JSON.stringify(answer.ok)}`);
}

export async function startBridge({ args = [], env = {}, token } = {}) {
  const dataHome = env.XDG_DATA_HOME ?? tempDir('vuzi-data-');
  const childEnv = { ...process.env, XDG_DATA_HOME: dataHome, ...env };
  if (token) childEnv.VUZI_BRIDGE_TOKEN = token; else delete childEnv.VUZI_BRIDGE_TOKEN;
  const child = bridgeExe
    ? spawn(wineRun, [bridgeExe, '--port', '0', ...args], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...childEnv, VUZI_WINE_ROAMING: dataHome, VUZI_WINE_TEMPLATE: wineTemplate() },
    })
    : spawn(bin('vuzi-bridge'), ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'], env: childEnv });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (d) => (stderr += d.replaceAll('\r', '')));
  const next = lineReader(child);
  let m, theToken;
  try {
    const first = await next(BRIDGE_STARTUP_MS);
    m = /^listening on (http:\/\/127\.0\.0\.1:(\d+))$/.exec(first);
    if (!m) throw new Error(first);
    theToken = token ?? (await next(BRIDGE_STARTUP_MS)).replace(/^token /, '');
  } catch (e) {
    child.kill('SIGKILL');
    if (!env.XDG_DATA_HOME) rmSync(dataHome, { recursive: true, force: true });
    throw new Error(`bridge did not start: ${e.message} ${stderr}`);
  }
  const port = Number(m[2]);
  const bridge = {
    url: m[1], port, token: theToken, dataHome, child,
    stderr: () => stderr,
    // Raw request: {status, headers, body}
    request(method, p, { headers = {}, body } = {}) {
      return new Promise((resolve, reject) => {
        const req = http.request({ host: '127.0.0.1', port, method, path: p, headers }, (res) => {
          let data = '';
          res.setEncoding('utf8');
          res.on('data', (c) => (data += c));
          res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
        });
        req.on('error', reject);
        if (body !== undefined) req.write(body);
        req.end();
      });
    },
    // Calls a command; resolves with {ok} or {error} exactly as the bridge answered, once an
    // {ok} has been checked against the command's declared result shape.
    async call(name, args = {}) {
      const res = await bridge.request('POST', '/invoke/' + encodeURIComponent(name), {
        headers: { 'X-Vuzi-Bridge': theToken, 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      if (res.status !== 200) throw new Error(`bridge answered ${res.status}: ${res.body}`);
      const answer = JSON.parse(res.body);
      checkAnswer(name, args, answer);
      return answer;
    },
    // Sends calls ([name, args]) as one batch; resolves with {status, answers}, where answers
    // are the lines in the order they came, each checked against its command's result shape.
    async batch(calls, token = theToken) {
      const res = await bridge.request('POST', '/invoke', {
        headers: { 'X-Vuzi-Bridge': token, 'Content-Type': 'application/json' },
        body: JSON.stringify({ calls: calls.map(([cmd, args]) => (args === undefined ? { cmd } : { cmd, args })) }),
      });
      if (res.status !== 200) return { status: res.status, body: JSON.parse(res.body) };
      assert.match(res.headers['content-type'], /^application\/x-ndjson/);
      const answers = res.body.split('\n').filter(Boolean).map((line) => JSON.parse(line));
      for (const a of answers) checkAnswer(calls[a.i][0], calls[a.i][1], a);
      return { status: res.status, answers };
    },
    // Calls a command that must succeed; resolves with its result.
    async ok(name, args = {}) {
      const a = await bridge.call(name, args);
      assert.ok('ok' in a, `${name} ${JSON.stringify(args)} -> ${JSON.stringify(a)}`);
      return a.ok;
    },
    async stop() {
      if (child.exitCode === null) { child.kill('SIGTERM'); await new Promise((r) => child.once('exit', r)); }
      if (!env.XDG_DATA_HOME) rmSync(dataHome, { recursive: true, force: true });
    },
  };
  // A suite meant for the Windows build must never pass against another bridge.
  if (bridgeExe) assert.equal((await bridge.ok('app_info')).platform, 'windows', 'the bridge under Wine is not the Windows build');
  return bridge;
}
