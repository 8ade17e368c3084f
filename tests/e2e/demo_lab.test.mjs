// The run command's lab (scripts/lab.sh --demo, plus a swarm): what each demo drone is there
// to show, the public addresses and the lossy link, the lab's control sub-commands, and an
// install of an assigned build through the lab's workspace service, local and behind the
// gateway. Runs in the app's namespace of a lab made for it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { readFileSync } from 'node:fs';
import { root, startBridge } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

if (!process.env.LAB_DEMO) throw new Error('run inside the demo lab: scripts/lab.sh run --demo -- node --test ...');

const fleet = JSON.parse(readFileSync(process.env.LAB_DEMO_FLEET, 'utf8')).drones;
const K = Object.fromEntries(fleet.map((d) => [d.name, d.hkey]));
const IP = Object.fromEntries(fleet.map((d) => [d.name, d.addresses[0]]));
const CENTRE = { lat: 50.4501, lng: 30.5234 };
// What a sweep finds: all but raven (public only) and shrike (silent now and then).
const SWEPT = fleet.filter((d) => d.name !== 'raven' && d.name !== 'shrike');
const SERVICE_PORT = Number(process.env.LAB_SERVICE_PORT ?? 18787);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = promisify(execFile);
const lab = (...args) => run('bash', [path.join(root, 'scripts', 'lab.sh'), ...args]);
let bridge, service, answer;

before(async () => {
  // Where the lab's drones were told to find it (lab.sh --service http://10.77.1.2:PORT).
  service = await startService({ host: '0.0.0.0', port: SERVICE_PORT });
  bridge = await startBridge();
  // A sweep can miss a drone on the lossy link (its connect takes a retransmission, close to
  // the sweep's limit on a busy machine), as the page's next sweep would then find it.
  for (let attempt = 1; attempt <= 3; attempt++) {
    const r = await bridge.call('list_drones', { extraCidrs: [] });
    assert.ok(r.ok, JSON.stringify(r));
    answer = r.ok;
    const found = new Set(answer.drones.map((d) => d.hkey));
    if (SWEPT.every((d) => found.has(d.hkey))) break;
  }
});

after(async () => {
  await bridge?.stop();
  await service?.stop();
});

const ok = (name, args) => bridge.ok(name, args);

function get(host, port, p, ms = 3000) {
  return new Promise((resolve) => {
    const req = http.get({ host, port, path: p, agent: false }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve({ status: res.statusCode, body }));
    });
    req.setTimeout(ms, () => { req.destroy(); resolve(null); });
    req.on('error', () => resolve(null));
  });
}

const km = (p) => Math.hypot((p.lat - CENTRE.lat) * 111.32, (p.lng - CENTRE.lng) * 111.32 * Math.cos(CENTRE.lat * Math.PI / 180));

test('discovery finds the demo drones on their networks, and the swarm', async () => {
  const byKey = Object.fromEntries(answer.drones.map((d) => [d.hkey, d]));
  for (const cidr of ['10.77.3.0/24', '10.77.4.0/24', '10.80.0.0/21']) assert.ok(answer.subnets.includes(cidr), cidr);
  for (const d of SWEPT) {
    assert.ok(byKey[d.hkey], `${d.name} found`);
    assert.deepEqual(byKey[d.hkey].routes.map((r) => r.address), [d.addresses[0]], d.name);
  }
  // The lossy link costs a retransmitted SYN: a weak link, quality below 40 (over 400 ms).
  assert.ok(byKey[K.skua].routes[0].latency_ms > 400, String(byKey[K.skua].routes[0].latency_ms));
  // A clean link answers well before that, however busy the machine (no fixed bound here).
  assert.ok(byKey[K.kestrel].routes[0].latency_ms < byKey[K.skua].routes[0].latency_ms);
  // raven answers only at its public address, which no sweep covers.
  assert.equal(byKey[K.raven], undefined);
  const raven = await ok('discover_drone', { address: 'raven.pub.norvale.example' });
  assert.equal(raven.hkey, K.raven);
  assert.deepEqual(raven.routes.map((r) => [r.address, r.medium]), [['raven.pub.norvale.example', 'public']]);
  const swarm = answer.drones.filter((d) => d.hkey.startsWith('5a'));
  assert.equal(swarm.length, Number(process.env.LAB_SWARM));
});

test('each demo drone shows what it is there for', async () => {
  const poll = (name) => ok('poll_drone', { addresses: [name === 'raven' ? 'raven.pub.norvale.example' : IP[name]] });
  const good = (s) => s.kind === 'ok' && s.mavlink && s.camera && s.battery_pct >= 20 && s.temp_c < 60 && s.password_set && s.sd_locked;
  const cases = {
    kestrel: (s) => good(s) && s.build_date === '2026-10-28',
    osprey: (s) => good(s) && s.build_date === '2026-08-14',
    merlin: (s) => s.kind === 'needs_password',
    harrier: good,
    talon: (s) => s.kind === 'ok' && s.battery_pct < 20,
    vulcan: (s) => s.kind === 'ok' && s.temp_c >= 60,
    condor: (s) => s.kind === 'ok' && s.mavlink === false,
    nimbus: (s) => s.kind === 'ok' && s.password_set === false && s.sd_locked === false && s.predicted === true,
    petrel: (s) => s.kind === 'ok' && s.camera === false && s.altitude_m === 0,
    skua: good,
    raven: good,
  };
  const polled = await Promise.all(Object.keys(cases).map(async (name) => [name, await poll(name)]));
  for (const [name, s] of polled) {
    assert.ok(cases[name](s), `${name}: ${JSON.stringify(s)}`);
    if (s.kind === 'ok') assert.ok(km(s) < 6, `${name} is ${km(s)} km from the map's centre`);
  }

  const pub = await ok('pub_status', { address: IP.harrier });
  assert.deepEqual([pub.active, pub.host], [true, 'harrier.pub.norvale.example']);
  assert.ok(pub.expires_in_s > 3600 && pub.expires_in_s <= 7200);
  assert.equal((await ok('pub_status', { address: IP.kestrel })).active, false);
  assert.equal((await get('harrier.pub.norvale.example', 5050, '/hkey')).body.trim(), K.harrier);
  assert.equal(await get('kestrel.pub.norvale.example', 5050, '/hkey', 1000), null, 'closed until opened');
  assert.deepEqual(await ok('probe_modules', { addresses: [IP.nimbus] }), { ids: ['corvel', 'wendra'], probed: true });
  assert.deepEqual(JSON.parse((await get(IP.nimbus, 8000, '/api/state')).body).maps, []);
  assert.equal((await get(IP.vulcan, 8080, '/quality')).status, 503, 'the stream is refused');
  assert.equal((await get(IP.vulcan, 8080, '/camera')).status, 200, 'stills still come');
  // The workstation unlocks merlin with its password.
  assert.deepEqual(await ok('run_op', { address: IP.merlin, op: 'passwordUnlock', arg: 'merlin-demo' }), { kind: 'done' });
  assert.equal((await poll('merlin')).kind, 'ok');
});

test('the lab changes its drones from outside; the app cannot reach the control', async () => {
  const name = process.env.LAB_NAME;
  await lab('power-off', name, 'kestrel');
  assert.deepEqual(await ok('poll_drone', { addresses: [IP.kestrel] }), { kind: 'unreachable' });
  await lab('power-on', name, K.kestrel);
  assert.equal((await ok('poll_drone', { addresses: [IP.kestrel] })).kind, 'ok');

  await lab('fault', name, 'kestrel', ':8080', 'silent');
  assert.equal(await get(IP.kestrel, 8080, '/cpujson', 800), null);
  assert.equal((await get(IP.kestrel, 5050, '/ping')).status, 200);
  await lab('fault', name, 'kestrel', ':8080', 'clear');
  assert.equal((await get(IP.kestrel, 8080, '/cpujson')).status, 200);

  const state = JSON.parse((await lab('install-fail', name, 'osprey', 'on')).stdout);
  assert.equal(state.install_fail, 'download');
  assert.equal(JSON.parse((await lab('install-fail', name, 'osprey', 'off')).stdout).install_fail, null);
  await assert.rejects(lab('power-on', name, 'nobody'));
  const all = JSON.parse((await lab('drones', name)).stdout);
  assert.equal(all.find((d) => d.name === 'shrike').faults['*'], 'periodic:45:20');

  for (const [host, port] of [['127.0.0.1', 7070], ['127.0.0.1', 7071], ['10.77.1.1', 7071], ['10.77.3.1', 7071]]) {
    const reached = await new Promise((resolve) => {
      const s = net.connect({ host, port, timeout: 1000 }, () => { s.destroy(); resolve(true); });
      s.on('error', () => resolve(false));
      s.on('timeout', () => { s.destroy(); resolve(false); });
    });
    assert.equal(reached, false, `control at ${host}:${port}`);
  }
});

test('an assigned build installs through the lab service, here and behind the gateway', async () => {
  const token = await service.signUp('demo@example.org');
  const ws = (await service.call('POST', 'workspaces/create/', { token, body: { name: 'Demo' } })).body.code;
  const build = '2026-09-30 corvel-flight v4.11.2';
  const targets = [[IP.kestrel, K.kestrel], ['192.168.77.20', process.env.LAB_KEY_DELTA]];
  for (const [address, hkey] of targets) {
    // kestrel has a password but trusts this desktop; claiming still wants the password itself.
    const password = hkey === K.kestrel ? 'kestrel-demo' : null;
    assert.equal((await service.claim(bridge, token, ws, hkey, address, password)).status, 200, hkey);
    assert.equal((await service.call('POST', 'builds/assign/', { token, body: { workspace: ws, hkey, build } })).status, 200);
  }
  for (const [address] of targets) {
    const device = await ok('install_default_device', { address });
    assert.equal(await ok('install_start', { address, device }), null);
  }
  const stages = targets.map(() => []);
  const deadline = Date.now() + 40000;
  while (stages.some((s) => s.at(-1) !== 'done' && s.at(-1) !== 'failed') && Date.now() < deadline) {
    const now = await Promise.all(targets.map(([address]) => ok('install_progress', { address })));
    now.forEach((p, i) => { if (stages[i].at(-1) !== p.stage) stages[i].push(p.stage); });
    await sleep(400);
  }
  for (const s of stages) assert.deepEqual(s.filter((x) => x !== 'restarting' && x !== 'unreachable'), ['downloading', 'installing', 'done'], JSON.stringify(stages));
  for (const [address, hkey] of targets) {
    assert.equal((await ok('poll_drone', { addresses: [address] })).build, build);
    let installed;
    for (let i = 0; i < 30 && !installed; i++, await sleep(200)) {
      installed = (await service.call('GET', 'builds/installed/', { token, query: { workspace: ws, hkeys: hkey } })).body.installed[hkey];
    }
    assert.equal(installed?.build, build, hkey);
  }
});
