// Hostile inputs end to end: addresses that once sent a drone's requests elsewhere, drone
// answers that are not usable as they stand, and requests that try to slip past the
// bridge's checks. The headless bridge against simulated drones in a namespace.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { startBridge, startSim } from './lib/harness.mjs';

const key = (n) => n.toString(16).padStart(32, 'c');
const A = { plain: '10.77.7.11', infinite: '10.77.7.12', wide: '10.77.7.13', slow: '10.77.7.14', trap: '10.77.7.10' };
let sim, bridge, trap;
const trapHits = [];

before(async () => {
  // Port 80 of the prefix address: requests for "10.77.7.10x" once went there.
  trap = http.createServer((req, res) => {
    trapHits.push(`${req.method} ${req.url}`);
    res.end('ok');
  });
  await new Promise((resolve) => trap.listen(80, A.trap, resolve));
  sim = await startSim({
    drones: [
      { name: 'plain', hkey: key(1), addresses: [A.plain], ports: [8080, 8000] },
      { name: 'infinite', hkey: key(2), addresses: [A.infinite], ports: [8080],
        faults: { '/cpujson': 'body:{"cpu_temp":1e400,"yaw":-1e400}', '/localsettings': 'body:{"a.b":{"value":[1e400]}}' } },
      { name: 'wide', hkey: key(3), addresses: [A.wide], ports: [8080], faults: { '/cpujson': 'members:160000' } },
      { name: 'slow', hkey: key(4), addresses: [A.slow], ports: [8080], faults: { '/cpujson': 'slow:1500' } },
    ],
  });
  bridge = await startBridge();
});

after(async () => {
  await bridge?.stop();
  await sim?.stop();
  await new Promise((resolve) => (trap ? trap.close(resolve) : resolve()));
});

test('an address that is a host name ending in digits reaches no other host', async () => {
  const hosts = ['10.77.7.10x', '10.77.7.10e', '10.77.7.1e0'];
  for (const h of hosts) {
    // The long wait is only started: its first read is what matters here.
    bridge.call('wait_sd_locked', { address: h, expected: true }).catch(() => {});
    const calls = [
      ['discover_drone', { address: h }],
      ['poll_drone', { addresses: [h] }],
      ['sd_locked', { address: h }],
      ...['passwordUnlock', 'passwordSet', 'passwordClear', 'pubOpen', 'pubClose', 'sdLock', 'sdUnlock', 'reboot', 'shutdown']
        .map((op) => ['run_op', { address: h, op, arg: 'pw', ttlMin: 5 }]),
      ['pub_status', { address: h }],
      ['probe_modules', { addresses: [h] }],
      ['read_settings', { address: h }],
      ['read_setting_values', { address: h }],
      ['write_settings', { address: h, values: { 'video.label': 'x' } }],
      ['copy_settings', { from: h, to: [A.plain] }],
      ['copy_settings', { from: A.plain, to: [h] }],
      ['install_devices', { address: h }],
      ['install_default_device', { address: h }],
      ['install_start', { address: h, device: '00:00:00:00:00:00' }],
      ['install_progress', { address: h }],
    ];
    const answers = await Promise.all(calls.map(([name, args]) => bridge.call(name, args)));
    answers.forEach((a, i) => {
      const [name, args] = calls[i];
      const what = `${name} ${JSON.stringify(args)} -> ${JSON.stringify(a)}`;
      if (name === 'run_op') {
        assert.ok(a.ok.kind === 'failed' || (['sdLock', 'sdUnlock', 'reboot', 'shutdown'].includes(args.op) && a.ok.kind === 'done'), what);
      }
      if (name === 'poll_drone') assert.deepEqual(a, { ok: { kind: 'unreachable' } }, what);
      if (name === 'probe_modules') assert.deepEqual(a, { ok: { ids: [], probed: false } }, what);
      if (name === 'install_progress') assert.deepEqual(a, { ok: { stage: 'unreachable' } }, what);
      if (name === 'discover_drone') assert.deepEqual(a, { error: `no drone answered at ${h}:5050` }, what);
    });
  }
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(trapHits, [], 'requests reached port 80 of the prefix address');
});

test('numbers too large for a double never leave the bridge as anything but JSON', async () => {
  // bridge.call parses the answer with JSON.parse: a bare Infinity would throw.
  assert.deepEqual(await bridge.call('poll_drone', { addresses: [A.infinite, A.plain] }).then((a) => a.ok.kind), 'ok');
  assert.deepEqual(await bridge.call('poll_drone', { addresses: [A.infinite] }), { ok: { kind: 'unreachable' } });
  const settings = await bridge.call('read_settings', { address: A.infinite });
  assert.deepEqual(settings, { error: 'number out of range' });
});

test('a drone answering one object of 160,000 names holds up no other command', async () => {
  // Read in quadratic time, two such answers kept both runtime threads busy for over a
  // minute and every other command waited. Read linearly, they take a fraction of a second
  // (a busy machine may push them past their own 4 s limit: then they are "unreachable").
  const started = Date.now();
  const wide = [1, 2].map(() => bridge.call('poll_drone', { addresses: [A.wide] }));
  const plain = await bridge.call('poll_drone', { addresses: [A.plain] });
  const plainTook = Date.now() - started;
  assert.equal(plain.ok.kind, 'ok');
  for (const w of await Promise.all(wide)) assert.ok(['ok', 'unreachable'].includes(w.ok?.kind), JSON.stringify(w).slice(0, 200));
  const allTook = Date.now() - started;
  assert.ok(allTook < 8000, `the wide polls took ${allTook} ms`);
  assert.ok(plainTook < 5000, `an ordinary poll took ${plainTook} ms beside them`);
});

test('a batch of calls: each answered once, as it ends, so a slow drone holds up only its own', async () => {
  const calls = [
    ['poll_drone', { addresses: [A.slow] }],
    ['app_info'],
    ['poll_drone', { addresses: [A.plain] }],
    ['no_such_command', {}],
    ['poll_drone', {}],
    ['list_drones', { extraCidrs: [] }],
  ];
  const relay = (address) => bridge.request('POST', '/relay', {
    headers: { 'X-Vuzi-Bridge': bridge.token }, body: JSON.stringify({ address, port: 8080, use: 'camera' }),
  }).then((r) => r.status);
  assert.equal(await relay(A.plain), 403, 'the relay reached a drone before any sweep found it');
  const { status, answers } = await bridge.batch(calls);
  assert.equal(status, 200);
  assert.deepEqual(answers.map((a) => a.i).sort(), [0, 1, 2, 3, 4, 5]);
  const by = new Map(answers.map((a) => [a.i, a]));
  assert.equal(by.get(0).ok?.kind, 'ok', JSON.stringify(by.get(0)));
  assert.equal(by.get(1).ok?.platform, (await bridge.ok('app_info')).platform);
  assert.equal(by.get(2).ok?.kind, 'ok', JSON.stringify(by.get(2)));
  // Errors read exactly as the command answers them alone.
  assert.deepEqual(by.get(3), { i: 3, ...(await bridge.call('no_such_command', {})) });
  assert.deepEqual(by.get(4), { i: 4, ...(await bridge.call('poll_drone', {})) });
  // The slow drone's answer comes after the others that were quick.
  const order = answers.map((a) => a.i);
  assert.ok(order.indexOf(0) > order.indexOf(1) && order.indexOf(0) > order.indexOf(2), `answers came in the order ${order}`);
  // A sweep's drones in a batch are the relay's to reach, as when it is called alone.
  assert.ok(by.get(5).ok.drones.length > 0, JSON.stringify(by.get(5)));
  assert.equal(await relay(A.plain), 200);
});

test('a batch is refused whole without the token, or when it is not one', async () => {
  assert.deepEqual(await bridge.batch([['app_info']], 'wrong'), { status: 401, body: { error: 'missing or wrong bridge token' } });
  const raw = (body) => bridge.request('POST', '/invoke', { headers: { 'X-Vuzi-Bridge': bridge.token }, body });
  const cases = [
    ['{"calls":[{"cmd":"app_info"},{"args":{}}]}', 'call 1 has no string "cmd"'],
    ['not json', 'the batch is not a JSON object'],
    [JSON.stringify({ calls: Array.from({ length: 1025 }, () => ({ cmd: 'app_info' })) }), 'a batch holds at most 1024 calls'],
  ];
  for (const [body, error] of cases) {
    const r = await raw(body);
    assert.equal(r.status, 400, body.slice(0, 60));
    assert.deepEqual(JSON.parse(r.body), { error });
  }
  assert.equal((await bridge.request('GET', '/invoke')).status, 405);
});

// One raw request with the headers given, as the bridge sees it on the wire.
function rawRequest(headerLines, body = '{}') {
  return new Promise((resolve, reject) => {
    const socket = net.connect(bridge.port, '127.0.0.1');
    let data = '';
    socket.on('data', (d) => (data += d));
    socket.on('end', () => resolve(Number(/^HTTP\/1\.1 (\d+)/.exec(data)?.[1])));
    socket.on('error', reject);
    socket.write(['POST /invoke/app_info HTTP/1.1', ...headerLines, `X-Vuzi-Bridge: ${bridge.token}`,
      'Content-Type: application/json', `Content-Length: ${body.length}`, 'Connection: close', '', body].join('\r\n'));
  });
}

test('a request naming its host or origin twice is refused', async () => {
  const own = `127.0.0.1:${bridge.port}`;
  const cases = [
    [[`Host: ${own}`], 200],
    [['Host: evil.example', `Host: ${own}`], 400],
    [[`Host: ${own}`, 'Host: evil.example'], 400],
    [[`Host: ${own}`, 'Origin: https://evil.example', `Origin: http://${own}`], 400],
    [[`Host: ${own}`, `Origin: http://${own}`], 200],
    [['Host: evil.example'], 403],
  ];
  for (const [headers, status] of cases) assert.equal(await rawRequest(headers), status, headers.join(' | '));
});
