// The simulated drones' own behaviour, end to end: camera stream and stills, flight
// settings, shutdown and revival, periodic silence, a hung module service, public
// addresses, and installs of the build assigned on the workspace service. Runs in a
// throwaway namespace against the real simulator, bridge and service.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { spawnSync } from 'node:child_process';
import { createHash, createHmac, randomBytes } from 'node:crypto';
import { readFileSync, rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { startBridge, startSim, tempDir } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

const key = (n) => n.toString(16).padStart(32, 'c');
const A = {
  cam: '10.77.6.10', nocam: '10.77.6.11', refused: '10.77.6.12', power: '10.77.6.13', install: '10.77.6.14',
  broken: '10.77.6.15', standalone: '10.77.6.16', flaky: '10.77.6.17', hung: '10.77.6.18', pub: '10.77.6.19',
  pubRelay: '10.77.6.20', ground: '10.77.6.21', failing: '10.77.6.22', guarded: '10.77.6.23',
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ASSIGNED = '2026-09-30 corvel-flight v4.11.2';
const WENDRA = 'wendra-nav 2.3.1';
const DEMO_BUILD = 'Nov 02 2026 08:00:00 corvel-flight 4.12.1 [Corvel 4.12.1 sim]';
let sim, bridge, service, token, ws;

before(async () => {
  service = await startService();
  token = await service.signUp('lab@example.org');
  ws = (await service.call('POST', 'workspaces/create/', { token, body: { name: 'Lab' } })).body.code;
  const centre = [50.4501, 30.5234];
  sim = await startSim({
    drones: [
      { name: 'cam', hkey: key(1), addresses: [A.cam], ports: [8080], position: centre, orbit_m: 500, speed_ms: 10,
        phase_deg: 0, altitude_m: 80, climb_m: 0, battery_pct: 55, drain_pct_per_min: 0, cpu_temp_c: 66 },
      { name: 'nocam', hkey: key(2), addresses: [A.nocam], ports: [8080], has_camera: false, mavlink: false },
      { name: 'refused', hkey: key(3), addresses: [A.refused], ports: [8080], faults: { '/quality': 'status:503' } },
      { name: 'power', hkey: key(4), addresses: [A.power], ports: [8080], reboot_ms: 1000 },
      { name: 'install', hkey: key(5).toUpperCase(), addresses: [A.install], ports: [8080, 8000], install_step_ms: 500 },
      { name: 'broken', hkey: key(6), addresses: [A.broken], ports: [8080], install_step_ms: 400 },
      { name: 'standalone', hkey: key(7), addresses: [A.standalone], ports: [8080], install_step_ms: 400, service: '' },
      { name: 'flaky', hkey: key(8), addresses: [A.flaky], ports: [8080], faults: { '*': 'periodic:2:2' } },
      { name: 'hung', hkey: key(9), addresses: [A.hung], ports: [8080], faults: { ':8080': 'silent' } },
      { name: 'pub', hkey: key(10), addresses: [A.pub, A.pubRelay], pub_address: A.pubRelay, pub_open: 600, ports: [8080] },
      { name: 'ground', hkey: key(11), addresses: [A.ground], ports: [8080], position: centre, flying: false,
        battery_pct: 15, drain_pct_per_min: 0 },
      { name: 'failing', hkey: key(12), addresses: [A.failing], ports: [8080], install_step_ms: 150, service: '',
        install_fail: 'download' },
    ],
  }, { service: service.base });
  bridge = await startBridge();
});

after(async () => {
  await bridge?.stop();
  await sim?.stop();
  await service?.stop();
});

const ok = (name, args) => bridge.ok(name, args);

// GET with a time limit: {status, headers, body: Buffer} or null when nothing came in time.
function get(host, port, p, ms = 3000) {
  return new Promise((resolve) => {
    const req = http.get({ host, port, path: p, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on('error', () => resolve(null));
    });
    req.setTimeout(ms, () => { req.destroy(); resolve(null); });
    req.on('error', () => resolve(null));
  });
}

// Decodes a JPEG with ImageMagick: "JPEG WIDTHxHEIGHT" when it is one.
function decode(jpeg) {
  const r = spawnSync('identify', ['-format', '%m %wx%h', 'jpeg:-'], { input: jpeg });
  return r.status === 0 ? r.stdout.toString() : `not a picture: ${r.stderr}`;
}

// Reads `count` parts of a multipart/x-mixed-replace stream, then hangs up.
function readStream(host, count) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host, port: 8080, path: '/quality', agent: false }, (res) => {
      const boundary = /boundary=([^;]+)/.exec(res.headers['content-type'] ?? '')?.[1];
      let buf = Buffer.alloc(0);
      const parts = [];
      res.on('data', (c) => {
        buf = Buffer.concat([buf, c]);
        for (;;) {
          const head = buf.indexOf('\r\n\r\n');
          if (head < 0) break;
          const lines = buf.subarray(0, head).toString().split('\r\n');
          const length = Number(/^content-length: *(\d+)$/im.exec(lines.join('\n'))?.[1]);
          if (buf.length < head + 4 + length + 2) break;
          parts.push({ lines, body: buf.subarray(head + 4, head + 4 + length), tail: buf.subarray(head + 4 + length, head + 6 + length).toString() });
          buf = buf.subarray(head + 6 + length);
        }
        if (parts.length >= count) {
          req.destroy();
          resolve({ status: res.statusCode, type: res.headers['content-type'], boundary, parts });
        }
      });
    });
    req.setTimeout(10000, () => { req.destroy(); reject(new Error('the stream stalled')); });
    req.on('error', (e) => { if (!req.destroyed) reject(e); });
  });
}

test('camera: a multipart stream of JPEG frames, and stills', async () => {
  const s = await readStream(A.cam, 3);
  assert.equal(s.status, 200);
  assert.equal(s.type, 'multipart/x-mixed-replace; boundary=vuzi-frame');
  for (const p of s.parts) {
    assert.deepEqual(p.lines.slice(0, 2), ['--vuzi-frame', 'Content-Type: image/jpeg']);
    assert.equal(p.tail, '\r\n');
    assert.deepEqual([p.body[0], p.body[1], p.body.at(-2), p.body.at(-1)], [0xff, 0xd8, 0xff, 0xd9]);
    assert.equal(decode(p.body), 'JPEG 640x360');
  }
  assert.ok(!s.parts[0].body.equals(s.parts[1].body) && !s.parts[1].body.equals(s.parts[2].body), 'every frame is new');

  const stills = [await get(A.cam, 8080, '/camera'), await get(A.cam, 8080, '/camera?t=7')];
  for (const still of stills) {
    assert.equal(still.status, 200);
    assert.equal(still.headers['content-type'], 'image/jpeg');
    assert.equal(still.headers['cache-control'], 'no-store');
    assert.equal(decode(still.body), 'JPEG 640x360');
  }
  await sleep(300);
  assert.ok(!(await get(A.cam, 8080, '/camera?t=8')).body.equals(stills[1].body), 'the picture moves');

  // A refused stream leaves the stills; a drone without a camera has neither.
  const cases = [
    [A.refused, '/quality', 503], [A.refused, '/camera', 200], [A.nocam, '/quality', 404], [A.nocam, '/camera', 404],
  ];
  for (const [host, p, status] of cases) assert.equal((await get(host, 8080, p)).status, status, `${host}${p}`);
});

test('flight and state settings show in the telemetry', async () => {
  // Each poll's moment is known to within its own duration; a busy machine stretches both.
  const timed = async () => {
    const start = Date.now();
    const s = await ok('poll_drone', { addresses: [A.cam] });
    return { s, at: (start + Date.now()) / 2000, slack: (Date.now() - start) / 2000 };
  };
  const t1 = await timed();
  await sleep(1000);
  const t2 = await timed();
  const [first, second] = [t1.s, t2.s];
  const metres = (a, b) => {
    const dLat = (b.lat - a.lat) * 111320, dLng = (b.lng - a.lng) * 111320 * Math.cos(a.lat * Math.PI / 180);
    return { d: Math.hypot(dLat, dLng), bearing: (Math.atan2(dLng, dLat) * 180 / Math.PI + 360) % 360 };
  };
  const centre = { lat: 50.4501, lng: 30.5234 };
  assert.ok(Math.abs(metres(centre, second).d - 500) < 5, `${metres(centre, second).d} m from the centre`);
  const step = metres(first, second);
  const gap = t2.at - t1.at, slack = t1.slack + t2.slack + 0.05;
  assert.ok(step.d > 10 * (gap - slack) && step.d < 10 * (gap + slack), `${step.d} m in ${gap} s at 10 m/s`);
  const turn = Math.abs(((second.heading_deg - step.bearing + 540) % 360) - 180);
  assert.ok(turn < 5, `heading ${second.heading_deg} along the track ${step.bearing}`);
  assert.ok(Math.abs(second.altitude_m - 80) < 0.01);
  assert.equal(second.battery_pct, 55);
  assert.ok(second.temp_c >= 60, String(second.temp_c));
  assert.deepEqual([second.mavlink, second.camera, second.camera_streaming], [true, true, true]);

  const nocam = await ok('poll_drone', { addresses: [A.nocam] });
  assert.deepEqual([nocam.mavlink, nocam.camera, nocam.camera_streaming], [false, false, false]);
  const ground = [await ok('poll_drone', { addresses: [A.ground] })];
  await sleep(500);
  ground.push(await ok('poll_drone', { addresses: [A.ground] }));
  for (const g of ground) assert.deepEqual([g.lat, g.lng, g.altitude_m, g.climb_ms, g.battery_pct], [50.4501, 30.5234, 0, 0, 15]);
});

test('shutdown keeps the drone silent until the lab powers it on', async () => {
  assert.deepEqual(await ok('run_op', { address: A.power, op: 'shutdown' }), { kind: 'done' });
  await sleep(1800);  // longer than its reboot
  assert.deepEqual(await ok('poll_drone', { addresses: [A.power] }), { kind: 'unreachable' });
  assert.equal(await get(A.power, 5050, '/ping', 1000), null);
  const state = await sim.control('power', {});
  assert.deepEqual([state.powered, state.down], [false, true]);

  assert.deepEqual(await sim.control(key(4), { power: 'on' }), { ...state, powered: true, down: false });
  assert.equal((await ok('poll_drone', { addresses: [A.power] })).kind, 'ok');
  // The lab can cut the power too, and refuses changes it does not know.
  await sim.control('power', { power: 'off' });
  assert.deepEqual(await ok('poll_drone', { addresses: [A.power] }), { kind: 'unreachable' });
  await sim.control('power', { power: 'on' });
  assert.equal((await ok('poll_drone', { addresses: [A.power] })).kind, 'ok');
  for (const [body, status] of [[{ power: 'maybe' }, 400], [{ faults: { '*': 5 } }, 400], [{ install_fail: 'unzip' }, 400]]) {
    assert.equal((await sim.controlRaw('POST', '/drones/power', body)).status, status, JSON.stringify(body));
  }
  assert.equal((await sim.controlRaw('POST', '/drones/nobody', {})).status, 404);
});

test('a drone that goes silent now and then', async () => {
  // periodic:2:2 answers for two seconds, then nothing for two, over and over.
  const samples = [];
  const end = Date.now() + 7000;
  while (Date.now() < end) {
    samples.push((await get(A.flaky, 5050, '/hkey', 400)) !== null);
    await sleep(150);
  }
  const flips = samples.filter((s, i) => i > 0 && s !== samples[i - 1]).length;
  assert.ok(samples.filter(Boolean).length >= 4 && samples.filter((s) => !s).length >= 3, JSON.stringify(samples));
  assert.ok(flips >= 2 && flips <= 5, `answered, then silent, then answered again: ${JSON.stringify(samples)}`);
});

test('a hung module service: 8080 never answers, the core service does', async () => {
  const [ping, cpu] = await Promise.all([get(A.hung, 5050, '/ping', 1500), get(A.hung, 8080, '/cpujson', 1500)]);
  assert.equal(ping.status, 200);
  assert.equal(cpu, null);
  assert.deepEqual(await ok('probe_modules', { addresses: [A.hung] }), { ids: [], probed: true });
  // The lab can hang and free a module service at run time.
  await sim.control('cam', { faults: { ':8080': 'silent' } });
  assert.equal(await get(A.cam, 8080, '/cpujson', 800), null);
  assert.deepEqual((await sim.control('cam', { faults: { ':8080': null } })).faults, {});
  assert.equal((await get(A.cam, 8080, '/cpujson')).status, 200);
});

test('a public address answers only while it is open', async () => {
  // Open from the start for ten minutes, by the fleet file.
  const status = await ok('pub_status', { address: A.pub });
  assert.deepEqual([status.active, status.host, status.ssh_port], [true, 'pub.pub.norvale.example', 2222]);
  assert.ok(status.expires_in_s > 500 && status.expires_in_s <= 600, String(status.expires_in_s));
  assert.equal((await get(A.pubRelay, 5050, '/hkey')).body.toString().trim(), key(10));
  assert.deepEqual(await ok('run_op', { address: A.pub, op: 'pubClose' }), { kind: 'done' });
  assert.deepEqual(await ok('pub_status', { address: A.pub }), { active: false, host: '', expires_in_s: null, ssh_port: null });
  assert.equal(await get(A.pubRelay, 5050, '/hkey', 1000), null);
  // Opened again for a second: it answers there, then closes by itself.
  assert.deepEqual(await ok('run_op', { address: A.pub, op: 'pubOpen', ttlMin: 5 }), { kind: 'done' });
  assert.equal((await ok('pub_status', { address: A.pub })).expires_in_s > 290, true);
  assert.equal((await get(A.pubRelay, 8080, '/cpujson')).status, 200);
  const once = await get(A.pub, 8080, '/pubaddr/start?ttl=1');
  assert.equal(once.status, 200);
  await sleep(1200);
  assert.equal(await get(A.pubRelay, 5050, '/hkey', 1000), null);
  assert.equal((await ok('pub_status', { address: A.pub })).active, false);
  // The relay is no interface of the drone's own.
  assert.doesNotMatch((await get(A.pub, 5050, '/ifconfig')).body.toString(), new RegExp(A.pubRelay.replace(/\./g, '\\.')));
});

// Follows an install through the bridge until it ends; answers the distinct stages seen.
async function follow(address, ms = 20000) {
  const seen = [];
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const p = await ok('install_progress', { address });
    const last = seen.at(-1);
    if (!last || JSON.stringify(last) !== JSON.stringify(p)) seen.push(p);
    if (p.stage === 'done' || p.stage === 'failed') return seen;
    await sleep(60);
  }
  throw new Error(`the install did not end: ${JSON.stringify(seen)}`);
}
const stagesOf = (seen) => seen.map((p) => p.stage).filter((s, i, all) => s !== all[i - 1]);
// A whole install in its order. A busy machine may poll past the one-step restart notice
// or the one-step outage, never past both.
function assertWholeInstall(seen) {
  const stages = stagesOf(seen);
  const order = ['downloading', 'installing', 'restarting', 'unreachable', 'done'];
  assert.deepEqual(stages, order.filter((s) => stages.includes(s)), JSON.stringify(seen));
  for (const s of ['downloading', 'installing', 'done']) assert.ok(stages.includes(s), `${s}: ${JSON.stringify(seen)}`);
  assert.ok(stages.includes('restarting') || stages.includes('unreachable'), `a restart: ${JSON.stringify(seen)}`);
}

test('the build assigned on the service is installed end to end and reported back', async () => {
  const hkey = key(5);
  const assign = (build) => service.call('POST', 'builds/assign/', { token, body: { workspace: ws, hkey, build } });
  // Not claimed yet: nothing can be assigned, and the drone has no credential to ask with.
  assert.equal((await assign(ASSIGNED)).body.error, 'droneNotClaimed');
  assert.equal((await service.claim(bridge, token, ws, hkey, A.install)).status, 200);
  assert.equal((await assign(ASSIGNED)).status, 200);
  const device = await ok('install_default_device', { address: A.install });
  assert.equal(device, '00:00:00:00:00:00');
  assert.equal(await ok('install_start', { address: A.install, device }), null);
  const seen = await follow(A.install);
  assertWholeInstall(seen);
  const pcts = seen.filter((p) => p.stage === 'downloading').map((p) => p.pct);
  assert.equal(pcts[0], null, 'fetching the assignment comes first');
  const steps = pcts.slice(1).filter((p, i, all) => p !== all[i - 1]);
  assert.ok(steps.length >= 3 && steps.every((p, i) => [0, 25, 50, 75, 100].includes(p) && (i === 0 || p > steps[i - 1])),
    JSON.stringify(steps));

  // The drone runs the new build ...
  const status = await ok('poll_drone', { addresses: [A.install] });
  assert.deepEqual([status.build, status.build_tag, status.build_date], [ASSIGNED, 'corvel-flight v4.11.2', '2026-09-30']);
  assert.equal(JSON.parse((await get(A.install, 8080, '/localrev')).body).build, ASSIGNED);
  // ... and the service knows: installed, a download event, and the assignment done.
  let installed;
  for (let i = 0; i < 50 && !installed; i++, await sleep(100)) {
    installed = (await service.call('GET', 'builds/installed/', { token, query: { workspace: ws, hkeys: hkey } })).body.installed[hkey];
  }
  assert.equal(installed?.build, ASSIGNED);
  const events = (await service.call('GET', 'events/', { token, query: { workspace: ws } })).body.events;
  assert.deepEqual([events[0].build, events[0].hkey], [ASSIGNED, hkey]);
  assert.deepEqual((await service.call('GET', 'builds/assigned/', { token, query: { workspace: ws, hkeys: hkey } })).body.assigned, {});

  // Nothing assigned: the drone refuses to guess.
  assert.equal(await ok('install_start', { address: A.install, device }), null);
  const none = await follow(A.install);
  assert.deepEqual(none.at(-1), { stage: 'failed', message: 'Install failed: no build is assigned to this drone' });

  // A navigation build goes to `wendra`, dated by its release on the service.
  assert.equal((await assign(WENDRA)).status, 200);
  assert.equal(await ok('install_start', { address: A.install, device }), null);
  assert.equal((await follow(A.install)).at(-1).stage, 'done');
  assert.equal(JSON.parse((await get(A.install, 8000, '/api/state')).body).build, `2026-10-15 ${WENDRA}`);
  assert.equal((await ok('poll_drone', { addresses: [A.install] })).build, ASSIGNED, 'the flight build stays');
});

test('installs fail mid-download when the switch is on', async () => {
  const hkey = key(6);
  const device = '00:00:00:00:00:00';
  await sim.control('broken', { install_fail: 'download' });
  assert.equal((await service.claim(bridge, token, ws, hkey, A.broken)).status, 200);
  assert.equal((await service.call('POST', 'builds/assign/', { token, body: { workspace: ws, hkey, build: ASSIGNED } })).status, 200);
  assert.equal(await ok('install_start', { address: A.broken, device }), null);
  const failed = await follow(A.broken);
  assert.deepEqual(stagesOf(failed), ['downloading', 'failed']);
  assert.ok(failed.filter((p) => p.stage === 'downloading').every((p) => p.pct < 50), JSON.stringify(failed));
  assert.deepEqual(failed.at(-1), { stage: 'failed', message: 'Download failed at 50%: the connection to the build server was lost' });
  assert.equal((await service.call('GET', 'builds/assigned/', { token, query: { workspace: ws, hkeys: hkey } })).body.assigned[hkey]?.build, ASSIGNED, 'still to do');

  // Switched off, the same assignment goes through; the fleet file's switch fails from the start.
  assert.equal((await sim.control('broken', { install_fail: null })).install_fail, null);
  assert.equal(await ok('install_start', { address: A.broken, device }), null);
  assert.equal((await follow(A.broken)).at(-1).stage, 'done');
  assert.equal(await ok('install_start', { address: A.failing, device }), null);
  assert.equal((await follow(A.failing)).at(-1).stage, 'failed');
});

test('without a service the drone installs its own fixed build', async () => {
  const device = '00:00:00:00:00:00';
  assert.equal(await ok('install_start', { address: A.standalone, device }), null);
  // A second start while one runs is refused by the drone (any answer counts as started).
  assert.equal((await get(A.standalone, 5050, `/download/?device=${device}`)).status, 409);
  const seen = await follow(A.standalone);
  assertWholeInstall(seen);
  assert.equal(seen[0].pct, 0, 'no assignment to fetch');
  assert.equal((await ok('poll_drone', { addresses: [A.standalone] })).build, DEMO_BUILD);
});

// A drone's signed read of its assignment, made here with a credential read off the drone's
// state folder, as someone who copied it would.
async function readAsDrone(hkey, credential) {
  const sha = (t) => createHash('sha256').update(t, 'utf8').digest('hex');
  const target = `/api/v1/builds/assignment/?hkey=${hkey}`;
  const time = String(Math.floor(Date.now() / 1000));
  const nonce = randomBytes(16).toString('hex');
  const text = ['VUZI-DRONE-1', 'GET', target, hkey, time, nonce, sha('')].join('\n');
  const signature = createHmac('sha256', Buffer.from(sha(credential), 'hex')).update(text).digest('hex');
  const r = await fetch(new URL(target, service.base), {
    headers: { 'X-Vuzi-Drone': hkey, 'X-Vuzi-Time': time, 'X-Vuzi-Nonce': nonce, 'X-Vuzi-Signature': signature },
  });
  return { status: r.status, body: await r.json() };
}

test('claiming: only with the drone\'s password, kept across restarts, and moved only through the drone', async () => {
  const hkey = key(13);
  const state = tempDir('vuzi-drone-state-');
  const fleet = { drones: [{ name: 'guarded', hkey, addresses: [A.guarded], ports: [8080], password: 'guard-pw', install_step_ms: 300 }] };
  let guarded = await startSim(fleet, { service: service.base, state });
  const claimed = async (t, w) => (await service.call('GET', 'drones/claimed/', { token: t, query: { workspace: w, hkeys: hkey } })).body.claimed;
  try {
    for (const password of [null, 'wrong-pw']) {
      assert.deepEqual(await service.claim(bridge, token, ws, hkey, A.guarded, password), { status: 0, outcome: { kind: 'needs_password' } }, String(password));
    }
    assert.deepEqual(await claimed(token, ws), {});
    assert.equal((await service.claim(bridge, token, ws, hkey, A.guarded, 'guard-pw')).status, 200);
    const file = path.join(state, `${hkey}.credential`);
    assert.equal(statSync(file).mode & 0o777, 0o600, 'the credential is the drone\'s own');
    const first = readFileSync(file, 'utf8').trim();
    assert.equal((await readAsDrone(hkey, first)).status, 200);

    // A new simulator process: the drone still holds its credential and installs what is assigned.
    await guarded.stop();
    guarded = await startSim(fleet, { service: service.base, state });
    assert.equal((await service.call('POST', 'builds/assign/', { token, body: { workspace: ws, hkey, build: ASSIGNED } })).status, 200);
    assert.equal(await ok('install_start', { address: A.guarded, device: '00:00:00:00:00:00' }), null);
    assert.equal((await follow(A.guarded)).at(-1).stage, 'done');

    // Another workspace that reaches the drone and gives its password takes it over ...
    const otherToken = await service.signUp('second-lab@example.org');
    const otherWs = (await service.call('POST', 'workspaces/create/', { token: otherToken, body: { name: 'Second Lab' } })).body.code;
    assert.equal((await service.call('POST', 'builds/assign/', { token, body: { workspace: ws, hkey, build: WENDRA } })).status, 200);
    assert.equal((await service.claim(bridge, otherToken, otherWs, hkey, A.guarded, 'guard-pw')).status, 200);
    // ... the first workspace's credential stops at once, and its assignment goes with it.
    assert.deepEqual(await readAsDrone(hkey, first), { status: 401, body: { error: 'not authorised' } });
    assert.deepEqual(await claimed(token, ws), {});
    assert.deepEqual(Object.keys(await claimed(otherToken, otherWs)), [hkey]);
    assert.equal((await service.call('POST', 'builds/assign/', { token, body: { workspace: ws, hkey, build: WENDRA } })).body.error, 'droneInAnotherWorkspace');
    const second = readFileSync(file, 'utf8').trim();
    assert.notEqual(second, first);
    assert.deepEqual((await readAsDrone(hkey, second)).body.build, null, 'the new workspace assigned nothing yet');
  } finally {
    await guarded.stop();
    rmSync(state, { recursive: true, force: true });
  }
});
