// list_drones through the headless bridge, in the discovery lab of scripts/lab.sh: local
// drones on two adapter networks (one drone on both), silent addresses, and a remote
// private network that only the gateway scan can find.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { startBridge, tempDir } from './lib/harness.mjs';

if (!process.env.LAB_NAME) throw new Error('run inside the discovery lab: scripts/lab.sh run -- node --test ...');

const K = {
  alpha: process.env.LAB_KEY_ALPHA,
  bravo: process.env.LAB_KEY_BRAVO,
  charlie: process.env.LAB_KEY_CHARLIE,
  delta: process.env.LAB_KEY_DELTA,
  echo: process.env.LAB_KEY_ECHO,
};
const dataHome = tempDir('vuzi-discovery-');
const routesFile = path.join(dataHome, 'com.norvale.vuzi', 'discovery-routes.json');
const bridges = [];
after(async () => {
  for (const b of bridges) await b.stop();
  rmSync(dataHome, { recursive: true, force: true });
});

async function bridge() {
  const b = await startBridge({ env: { XDG_DATA_HOME: dataHome, NORVALE_LINK_TRACE: '1' } });
  bridges.push(b);
  return b;
}
async function listDrones(b, extraCidrs = []) {
  let r;
  try {
    r = await b.call('list_drones', { extraCidrs });
  } catch (e) {
    // Say what became of the bridge: its exit and the end of what it wrote. A bridge that
    // just died may not have been reaped yet, so give its exit and last output a moment.
    if (b.child.exitCode === null && b.child.signalCode === null)
      await Promise.race([new Promise((r) => b.child.once('close', r)), sleep(2000)]);
    const tail = b.stderr().split('\n').filter((l) => !l.startsWith('[discovery] ')).slice(-20).join('\n');
    e.message += ` (bridge exit code ${b.child.exitCode}, signal ${b.child.signalCode}; stderr: ${tail})`;
    throw e;
  }
  assert.ok(r.ok, JSON.stringify(r));
  return r.ok;
}
const byKey = (answer) => Object.fromEntries(answer.drones.map((d) => [d.hkey, d]));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, fn, ms = 40000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(250);
  }
}
const traceLines = (b, re) => b.stderr().split('\n').filter((l) => re.test(l));

let first;

test('overlapping list_drones calls both answer with the local drones, labelled', async () => {
  first = await bridge();
  const [a, b] = await Promise.all([listDrones(first), listDrones(first)]);
  for (const answer of [a, b]) {
    assert.deepEqual(Object.keys(answer), ['subnets', 'drones']);
    assert.deepEqual(answer.subnets.slice(0, 2), ['10.77.1.0/24', '10.77.2.0/24']);
    const keys = answer.drones.map((d) => d.hkey);
    assert.deepEqual(keys, [...keys].sort(), 'drones sorted by hardware key');
    const d = byKey(answer);
    assert.deepEqual(Object.keys(d).sort(), [K.alpha, K.bravo, K.charlie].sort());

    // The dual-homed drone is one summary with both routes, sorted by latency.
    const alpha = d[K.alpha];
    assert.equal(alpha.routes.length, 2);
    assert.ok(alpha.routes[0].latency_ms <= alpha.routes[1].latency_ms);
    const route = Object.fromEntries(alpha.routes.map((r) => [r.address, r]));
    assert.deepEqual(route['10.77.1.10'], { ...route['10.77.1.10'], reachable: true, iface: 'eth0', medium: 'ethernet' });
    assert.deepEqual(route['10.77.2.10'], { ...route['10.77.2.10'], reachable: true, iface: 'wlan0', medium: 'wifi' });
    assert.deepEqual(Object.keys(alpha), ['hkey', 'routes', 'online', 'last_seen_s']);
    assert.equal(alpha.last_seen_s, 0);
    assert.equal(alpha.online, true);

    // Listing inside <pre> with hex masks, and a plain one with a hex mask.
    assert.deepEqual(d[K.bravo].routes.map((r) => [r.address, r.iface, r.medium]), [['10.77.1.11', 'enp3s0', 'ethernet']]);
    assert.deepEqual(d[K.charlie].routes.map((r) => [r.address, r.iface, r.medium]), [['10.77.2.12', 'wlan0', 'wifi']]);
  }
});

test('the gateway scan finds the remote network; its drones appear in a later answer', async () => {
  await until('the remote sweep', () => traceLines(first, /^\[discovery\] swept 192\.168\.77\.0\/24: 2 drones at \S+$/).length);
  assert.equal(traceLines(first, /^\[discovery\] gateway of 192\.168\.77\.0\/24 answered at \S+$/).length, 1);

  const answer = await listDrones(first);
  const d = byKey(answer);
  for (const [key, address, iface, medium] of [
    [K.delta, '192.168.77.20', 'eth0', 'ethernet'],
    [K.echo, '192.168.77.21', 'wlan0', 'wifi'],
  ]) {
    assert.ok(d[key], 'remote drone ' + key + ' in ' + JSON.stringify(answer));
    assert.deepEqual(d[key].routes.map((r) => [r.address, r.iface, r.medium]), [[address, iface, medium]]);
    assert.equal(typeof d[key].last_seen_s, 'number');
    assert.ok(d[key].last_seen_s <= 45);
  }
  assert.ok(answer.subnets.includes('192.168.77.0/24'), JSON.stringify(answer.subnets));
  assert.ok(d[K.alpha] && d[K.bravo] && d[K.charlie]);
});

test('background work ran once for the overlapping calls and is not restarted within a minute', async () => {
  // All five passes of the one scan end; the later calls (less than 60 s after it started,
  // same adapters) must not have started another.
  await until('the last pass', () => traceLines(first, /^\[discovery\] pass \(1, Tcp\(443\)\): /).length);
  await listDrones(first);
  await sleep(1500);
  const passes = traceLines(first, /^\[discovery\] pass /);
  assert.deepEqual(
    passes.map((l) => l.replace(/: .*/, '')),
    ['(1, Echo)', '(1, Tcp(80))', '(254, Echo)', '(254, Tcp(80))', '(1, Tcp(443))'].map((p) => '[discovery] pass ' + p),
  );
  assert.match(passes[0], /^\[discovery\] pass \(1, Echo\): 528 probes, 1 live networks, \S+$/);
  assert.match(passes[1], /^\[discovery\] pass \(1, Tcp\(80\)\): 527 probes, 0 live networks, \S+$/);
});

test('known routes are written, then loaded at the next start', async () => {
  assert.ok(existsSync(routesFile));
  const text = readFileSync(routesFile, 'utf8');
  assert.ok(!text.endsWith('\n'), 'no final line feed');
  assert.ok(text.startsWith('{\n  "routes": [\n    {\n      "address": '));
  const routes = JSON.parse(text).routes;
  const addresses = routes.map((r) => r.address);
  for (const a of ['10.77.1.10', '10.77.2.10', '10.77.1.11', '10.77.2.12', '192.168.77.20', '192.168.77.21'])
    assert.ok(addresses.includes(a), a + ' remembered');
  const delta = routes.find((r) => r.address === '192.168.77.20');
  assert.deepEqual(Object.keys(delta), ['address', 'subnet', 'hkey', 'last_seen']);
  assert.deepEqual(delta.subnet, { base: '192.168.77.0', prefix: 24 });
  assert.equal(delta.hkey, K.delta);

  await first.stop();
  // Two more entries, as another run could have left them: one recent, one 31 days old.
  const now = Math.floor(Date.now() / 1000);
  const extra = (address, base, lastSeen) => ({ address, subnet: { base, prefix: 24 }, hkey: K.alpha, last_seen: lastSeen });
  const doc = { routes: [...routes, extra('10.99.5.5', '10.99.5.0', now - 60), extra('10.99.6.6', '10.99.6.0', now - 31 * 86400)] };
  writeFileSync(routesFile, JSON.stringify(doc, null, 2));

  const second = await bridge();
  const answer = await listDrones(second);
  assert.ok(answer.subnets.includes('10.99.5.0/24'), 'loaded at start: ' + JSON.stringify(answer.subnets));
  assert.ok(!answer.subnets.includes('10.99.6.0/24'), 'pruned at load: ' + JSON.stringify(answer.subnets));
  // The remembered remote addresses are probed again in the background.
  const again = await until('remote drones found again', async () => {
    const a = await listDrones(second);
    return byKey(a)[K.delta] && byKey(a)[K.echo] ? a : null;
  });
  assert.ok(byKey(again)[K.delta].last_seen_s <= 45);
});

test('extra ranges: a single address and a masked range are swept, bad ranges ignored', async () => {
  const b = bridges[bridges.length - 1];
  const answer = await listDrones(b, ['192.168.77.21', '192.168.77.99/24/1', 'nonsense', '10.77.1.0/+24']);
  assert.deepEqual(answer.subnets.slice(0, 3), ['10.77.1.0/24', '10.77.2.0/24', '192.168.77.21/32']);
  const echo = byKey(answer)[K.echo];
  assert.equal(echo.last_seen_s, 0, 'found by this call');
  assert.equal(echo.routes[0].iface, 'wlan0');
});
