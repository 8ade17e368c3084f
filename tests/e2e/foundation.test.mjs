// discover_drone and the bridge's own rules, against simulated drones in a namespace.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBridge, startSim } from './lib/harness.mjs';

const KEY = '0123456789ABCDEF0123456789ABCDEF';
const key = (n) => n.toString(16).padStart(32, 'a');
let sim, bridge;

before(async () => {
  sim = await startSim({
    drones: [
      { name: 'plain', hkey: `  ${KEY} `, addresses: ['10.77.0.10'] },
      { name: 'webpage', hkey: key(2), addresses: ['10.77.0.11'], faults: { '/hkey': 'webpage' } },
      { name: 'flaky', hkey: key(3), addresses: ['10.77.0.12'], faults: { '/hkey': 'fail_first' } },
      { name: 'short', hkey: key(4), addresses: ['10.77.0.13'], faults: { '/hkey': 'wrong_key' } },
      { name: 'silent', hkey: key(5), addresses: ['10.77.0.14'], faults: { '*': 'silent' } },
      { name: 'slow', hkey: key(6), addresses: ['10.77.0.15'], faults: { '/hkey': 'slow:400' } },
      { name: 'huge', hkey: key(7), addresses: ['10.77.0.16'], faults: { '/hkey': 'oversized' } },
      { name: 'missing', hkey: key(8), addresses: ['10.77.0.17'], faults: { '/hkey': 'status:404' } },
      { name: 'late', hkey: key(9), addresses: ['10.77.0.18'], faults: { '/hkey': 'slow:4000' } },
    ],
  });
  bridge = await startBridge();
});

after(async () => {
  await bridge?.stop();
  await sim?.stop();
});

test('discover_drone identifies drones and explains the ones it cannot', async () => {
  const cases = [
    { typed: ' 10.77.0.10 ', hkey: KEY.toLowerCase(), address: '10.77.0.10' },
    { typed: 'HTTP://10.77.0.12:8080/status', hkey: key(3), address: '10.77.0.12', minLatency: 150 },
    { typed: '10.77.0.15', hkey: key(6), address: '10.77.0.15', minLatency: 400 },
    { typed: '10.77.0.11', error: 'no drone answered at 10.77.0.11:5050' },
    { typed: '10.77.0.13', error: 'no drone answered at 10.77.0.13:5050' },
    { typed: '10.77.0.16', error: 'no drone answered at 10.77.0.16:5050' },
    { typed: '10.77.0.17', error: 'no drone answered at 10.77.0.17:5050' },
    { typed: '10.77.0.14', error: 'no drone answered at 10.77.0.14:5050', minElapsed: 20000 },
    { typed: 'ftp://10.77.0.10', error: 'only HTTP device addresses are supported' },
    { typed: 'pilot@10.77.0.10', error: 'an address cannot contain credentials' },
    { typed: '[fe80::1]', error: 'not an address: [fe80::1]' },
  ];
  await Promise.all(cases.map(async (c) => {
    const start = Date.now();
    const answer = await bridge.call('discover_drone', { address: c.typed });
    const elapsed = Date.now() - start;
    if (c.error) {
      assert.deepEqual(answer, { error: c.error }, c.typed);
      if (c.minElapsed) assert.ok(elapsed >= c.minElapsed, `${c.typed} gave up after ${elapsed} ms`);
      return;
    }
    assert.ok(answer.ok, `${c.typed}: ${JSON.stringify(answer)}`);
    const d = answer.ok;
    assert.deepEqual(Object.keys(d), ['hkey', 'routes', 'online', 'last_seen_s']);
    assert.equal(d.hkey, c.hkey);
    assert.equal(d.online, true);
    assert.equal(d.last_seen_s, 0);
    assert.equal(d.routes.length, 1);
    const r = d.routes[0];
    assert.deepEqual(Object.keys(r), ['address', 'latency_ms', 'reachable', 'iface', 'medium']);
    assert.deepEqual({ ...r, latency_ms: 0 }, { address: c.address, latency_ms: 0, reachable: true, iface: '', medium: 'public' });
    if (c.minLatency) assert.ok(r.latency_ms >= c.minLatency, `latency ${r.latency_ms} < ${c.minLatency}`);
  }));
});

test('the bridge refuses bad calls with a message that names command and key', async () => {
  const cases = [
    ['no_such_command', {}, 'unknown command: no_such_command'],
    ['discover_drone', {}, 'invalid argument `address` for command `discover_drone`: missing required key'],
    ['discover_drone', { address: 5050 }, 'invalid argument `address` for command `discover_drone`: expected a string'],
    ['list_drones', {}, 'invalid argument `extraCidrs` for command `list_drones`: missing required key'],
    ['run_op', { address: '10.77.0.10', op: 'format' },
      'invalid argument `op` for command `run_op`: unknown operation "format", expected one of passwordUnlock, passwordSet, passwordClear, pubOpen, pubClose, sdLock, sdUnlock, reboot, shutdown'],
    // Non-ASCII text reaches the caller unchanged.
    ['дрон', {}, 'unknown command: дрон'],
    ['run_op', { address: 'x', op: 'перезавантажити' },
      'invalid argument `op` for command `run_op`: unknown operation "перезавантажити", expected one of passwordUnlock, passwordSet, passwordClear, pubOpen, pubClose, sdLock, sdUnlock, reboot, shutdown'],
  ];
  for (const [name, args, error] of cases) {
    assert.deepEqual(await bridge.call(name, args), { error }, name);
  }
  const info = await bridge.call('app_info');
  assert.deepEqual(info, { ok: { name: 'NORVALE Vuzi', version: '0.1.38', platform: 'linux' } });
});

test('the bridge answers only its own callers', async () => {
  const body = JSON.stringify({});
  const ok = { 'X-Vuzi-Bridge': bridge.token, 'Content-Type': 'application/json' };
  const cases = [
    { what: 'no token', headers: { 'Content-Type': 'application/json' }, status: 401 },
    { what: 'wrong token', headers: { ...ok, 'X-Vuzi-Bridge': bridge.token.replace(/.$/, (c) => (c === '0' ? '1' : '0')) }, status: 401 },
    { what: 'foreign origin', headers: { ...ok, Origin: 'http://evil.example' }, status: 403 },
    { what: 'other loopback port', headers: { ...ok, Origin: `http://127.0.0.1:${bridge.port + 1}` }, status: 403 },
    { what: 'rebound host name', headers: { ...ok, Host: `evil.example:${bridge.port}` }, status: 403 },
    { what: 'own origin', headers: { ...ok, Origin: `http://127.0.0.1:${bridge.port}` }, status: 200 },
  ];
  for (const c of cases) {
    const res = await bridge.request('POST', '/invoke/app_info', { headers: c.headers, body });
    assert.equal(res.status, c.status, c.what);
    if (c.status !== 200) assert.ok(JSON.parse(res.body).error, c.what);
  }
  const get = await bridge.request('GET', '/invoke/app_info', { headers: ok });
  assert.equal(get.status, 405);
  const bad = await bridge.request('POST', '/invoke/app_info', { headers: ok, body: '{not json' });
  assert.equal(bad.status, 400);
});

test('list_drones: a host slow to give its identity costs its own time and joins later', async () => {
  // 10.77.0.14 accepts and never answers; 10.77.0.18 answers its identity after 4 s.
  const start = Date.now();
  const first = await bridge.ok('list_drones', { extraCidrs: [] });
  const took = Date.now() - start;
  // One identity request alone may take 10 s; the sweep answers after the connect attempts.
  assert.ok(took < 8000, `took ${took} ms`);
  const keys = first.drones.map((d) => d.hkey);
  assert.ok(keys.includes(KEY.toLowerCase()) && keys.includes(key(6)), keys.join());
  assert.ok(!keys.includes(key(9)), 'not yet identified');
  assert.ok(!keys.includes(key(5)), 'a host that never answers is no drone');

  await new Promise((r) => setTimeout(r, Math.max(0, start + 4800 - Date.now())));
  const next = await bridge.ok('list_drones', { extraCidrs: [] });
  const late = next.drones.find((d) => d.hkey === key(9));
  assert.ok(late, 'the late identity joined: ' + next.drones.map((d) => d.hkey).join());
  assert.deepEqual(late.routes.map((r) => r.address), ['10.77.0.18']);
  assert.equal(late.online, true);
  assert.ok(!next.drones.some((d) => d.hkey === key(5)));
});
