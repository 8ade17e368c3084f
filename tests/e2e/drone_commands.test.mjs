// The drone commands end to end: the headless bridge against simulated drones in a namespace.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import path from 'node:path';
import { startBridge, startSim, tempDir } from './lib/harness.mjs';

const PORTAL = process.env.VUZI_PORTAL_BASE ?? 'https://portal.norvale.com';
const key = (n) => n.toString(16).padStart(32, 'b');
const A = {
  plain: '10.77.4.10', locked: '10.77.4.12', target: '10.77.4.13', empty: '10.77.4.14',
  pwset: '10.77.4.15', install: '10.77.4.16', faulty: '10.77.4.17', sdlock: '10.77.4.18', hungrev: '10.77.4.19', silent: '10.77.4.20',
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let sim, bridge, openerDir, openerLog;

before(async () => {
  sim = await startSim({
    drones: [
      { name: 'plain', hkey: key(1), addresses: [A.plain], ports: [8080, 8000] },
      { name: 'locked', hkey: key(2), addresses: [A.locked], ports: [8080], password: 'hunter2' },
      { name: 'target', hkey: key(3), addresses: [A.target], ports: [8080], camera: 'night', settings: { 'video.bitrate_kbps': '1500', 'extra.only_here': 'kept' } },
      { name: 'empty', hkey: key(4), addresses: [A.empty], ports: [8080], telemetry: 'empty' },
      { name: 'pwset', hkey: key(5), addresses: [A.pwset], ports: [8080] },
      { name: 'install', hkey: key(6), addresses: [A.install], ports: [], install_step_ms: 400 },
      { name: 'faulty', hkey: key(7), addresses: [A.faulty], ports: [8080],
        faults: { '/reboot': 'status:500', '/pubaddr/status': 'malformed', '/camstate': 'malformed', '/getlock': 'reset', '/localsettings': 'malformed', '/devices': 'malformed' } },
      { name: 'sdlock', hkey: key(8), addresses: [A.sdlock], ports: [8080], reboot_ms: 3000 },
      { name: 'hungrev', hkey: key(10), addresses: [A.hungrev], ports: [8080], faults: { '/localrev': 'silent' } },
      { name: 'silent', hkey: key(9), addresses: [A.silent], ports: [8080, 8000], faults: { '*': 'silent' } },
    ],
  });
  // A stand-in browser opener first on PATH: it records every argument it gets.
  openerDir = tempDir('vuzi-opener-');
  openerLog = path.join(openerDir, 'args.log');
  writeFileSync(path.join(openerDir, 'xdg-open'), `#!/bin/sh\nfor a in "$@"; do printf '%s\\n--\\n' "$a"; done >> '${openerLog}'\n`);
  chmodSync(path.join(openerDir, 'xdg-open'), 0o755);
  bridge = await startBridge({ env: { PATH: `${openerDir}:${process.env.PATH}` } });
});

after(async () => {
  await bridge?.stop();
  await sim?.stop();
  if (openerDir) rmSync(openerDir, { recursive: true, force: true });
});

const ok = (name, args) => bridge.ok(name, args);

test('poll_drone: status record, password page, empty answer, silent first address', async () => {
  const s = await ok('poll_drone', { addresses: [A.plain] });
  assert.equal(s.kind, 'ok');
  assert.deepEqual(Object.keys(s), ['kind', 'reporting', 'build', 'build_tag', 'pack_attached', 'battery_pct', 'battery_v',
    'current_a', 'cpu_pct', 'temp_c', 'free_gb', 'altitude_m', 'climb_ms', 'roll_deg', 'pitch_deg', 'heading_deg',
    'flight_mode', 'build_date', 'mavlink', 'sd_locked', 'password_set', 'camera', 'camera_streaming', 'lat', 'lng',
    'predicted', 'errors', 'warnings', 'notes']);
  assert.equal(s.reporting, true);
  assert.equal(s.build_tag, 'sim-7');
  assert.equal(s.build_date, '2025-09-15');
  assert.equal(s.pack_attached, true);
  assert.equal(s.password_set, false);
  assert.equal(s.sd_locked, false);
  assert.equal(s.camera_streaming, true);
  assert.equal(s.predicted, false);
  assert.ok(Math.abs(s.lat - 47.3769) < 0.01 && Math.abs(s.lng - 8.5417) < 0.01);
  await sleep(600);
  const later = await ok('poll_drone', { addresses: [A.plain] });
  assert.notEqual(later.heading_deg, s.heading_deg, 'telemetry moves');

  assert.deepEqual(await ok('poll_drone', { addresses: [] }), { kind: 'unreachable' });
  assert.deepEqual(await ok('poll_drone', { addresses: [A.locked, A.plain] }), { kind: 'needs_password' });
  const empty = await ok('poll_drone', { addresses: [A.empty] });
  assert.equal(empty.reporting, false);
  assert.equal(empty.battery_v, null);
  assert.equal(empty.password_set, false);

  const start = Date.now();
  const second = await ok('poll_drone', { addresses: [A.silent, A.plain] });
  const took = Date.now() - start;
  assert.equal(second.kind, 'ok');
  assert.ok(took >= 3900 && took < 7000, `took ${took} ms`);
});

test('poll_drone: a password check that never answers leaves the password unknown, the drone ok', async () => {
  const start = Date.now();
  const s = await ok('poll_drone', { addresses: [A.hungrev] });
  const took = Date.now() - start;
  assert.equal(s.kind, 'ok');
  assert.equal(s.reporting, true);
  assert.equal(s.password_set, null);
  assert.equal(s.build_tag, 'sim-7');
  // The poll waits for the check to run out its limit, and no longer.
  assert.ok(took >= 3900 && took < 7000, `took ${took} ms`);
});

test('poll_drone: a password check that answers endlessly is cut at the answer cap, the drone ok', async () => {
  await sim.control('hungrev', { faults: { '/localrev': 'endless' } });
  try {
    for (let i = 0; i < 3; i++) {
      const s = await ok('poll_drone', { addresses: [A.hungrev] });
      assert.equal(s.kind, 'ok');
      assert.equal(s.reporting, true);
      assert.equal(s.password_set, null);
    }
  } finally {
    await sim.control('hungrev', { faults: { '/localrev': 'silent' } });
  }
});

test('copy_settings reports a locked target and goes on', async () => {
  // Runs before any password is given to the locked drone from this workstation.
  {
    const a = await bridge.call('copy_settings', { from: A.target, to: [A.locked, A.pwset] });
    assert.ok(a.ok, JSON.stringify(a));
    assert.deepEqual(a.ok.results, [
      { address: A.locked, ok: false, error: 'needs password' },
      { address: A.pwset, ok: true, error: '' },
    ]);
    assert.equal(a.ok.held.includes('manage.uuid'), true);
    assert.deepEqual(await bridge.call('read_settings', { address: A.locked }), { error: 'needs password' });
  }
});

test('run_op: passwords, public address, refusals; pub_status follows', async () => {
  const parallel = await Promise.all([
    bridge.call('run_op', { address: A.locked, op: 'passwordUnlock', arg: 'wrong' }),
    bridge.call('run_op', { address: A.faulty, op: 'reboot' }),
    bridge.call('run_op', { address: A.silent, op: 'sdLock' }),
    bridge.call('run_op', { address: A.silent, op: 'pubClose', ttlMin: 5 }),
    bridge.call('run_op', { address: A.locked, op: 'pubOpen', ttlMin: 5 }),
    bridge.call('pub_status', { address: A.faulty }),
    bridge.call('pub_status', { address: A.locked }),
  ]);
  assert.deepEqual(parallel, [
    { ok: { kind: 'needs_password' } },
    { ok: { kind: 'failed', detail: '500 Internal Server Error' } },
    { ok: { kind: 'done' } },
    { ok: { kind: 'failed', detail: 'operation timed out' } },
    { ok: { kind: 'needs_password' } },
    { ok: { active: false, host: '', expires_in_s: null, ssh_port: null } },
    { ok: { active: false, host: '', expires_in_s: null, ssh_port: null } },
  ]);

  // The right password unlocks this workstation; the drone remembers it.
  assert.deepEqual(await ok('run_op', { address: A.locked, op: 'passwordUnlock', arg: 'hunter2' }), { kind: 'done' });
  const unlocked = await ok('poll_drone', { addresses: [A.locked] });
  assert.equal(unlocked.kind, 'ok');
  assert.equal(unlocked.password_set, true);

  // Setting a password, then the telemetry is still readable from here; clearing it.
  assert.deepEqual(await ok('run_op', { address: A.pwset, op: 'passwordSet', arg: 'sky high' }), { kind: 'done' });
  const afterSet = await ok('poll_drone', { addresses: [A.pwset] });
  assert.equal(afterSet.kind, 'ok');
  assert.equal(afterSet.password_set, true);
  assert.deepEqual(await ok('run_op', { address: A.pwset, op: 'passwordClear' }), { kind: 'done' });
  assert.equal((await ok('poll_drone', { addresses: [A.pwset] })).password_set, false);

  // Public address with a lifetime, then closed.
  assert.deepEqual(await ok('run_op', { address: A.plain, op: 'pubOpen', ttlMin: 60 }), { kind: 'done' });
  const pub = await ok('pub_status', { address: A.plain });
  assert.equal(pub.active, true);
  assert.equal(pub.host, 'plain.pub.norvale.example');
  assert.ok(pub.expires_in_s > 3500 && pub.expires_in_s <= 3600, String(pub.expires_in_s));
  assert.equal(pub.ssh_port, 2222);
  assert.deepEqual(await ok('run_op', { address: A.plain, op: 'pubClose' }), { kind: 'done' });
  assert.deepEqual(await ok('pub_status', { address: A.plain }), { active: false, host: '', expires_in_s: null, ssh_port: null });
});

test('SD lock: the drone reboots to apply it and wait_sd_locked sees it through', async () => {
  assert.equal(await ok('sd_locked', { address: A.sdlock }), false);
  assert.equal(await ok('sd_locked', { address: A.faulty }), null);  // both sources unusable
  assert.equal(await ok('sd_locked', { address: A.locked }), false); // camstate locked away: the core service tells
  assert.deepEqual(await ok('run_op', { address: A.sdlock, op: 'sdLock' }), { kind: 'done' });
  const start = Date.now();
  assert.equal(await ok('wait_sd_locked', { address: A.sdlock, expected: true }), null);
  assert.ok(Date.now() - start >= 3000, 'the wait lasted through the reboot');
  assert.equal(await ok('sd_locked', { address: A.sdlock }), true);
  assert.equal((await ok('poll_drone', { addresses: [A.sdlock] })).sd_locked, true);
  assert.deepEqual(await bridge.call('wait_sd_locked', { address: 'bad_host', expected: true }), { error: 'not an address: bad_host' });
  // Powered off: it answers the request, then nothing answers any more.
  assert.deepEqual(await ok('run_op', { address: A.sdlock, op: 'shutdown' }), { kind: 'done' });
  await sleep(600);
  assert.deepEqual(await ok('poll_drone', { addresses: [A.sdlock] }), { kind: 'unreachable' });
  assert.deepEqual(await ok('run_op', { address: A.sdlock, op: 'reboot' }), { kind: 'done' });  // the connection drops
});

test('probe_modules finds the modules at the first address that answers', async () => {
  const cases = [
    [[A.plain], { ids: ['corvel', 'wendra'], probed: true }],
    [[A.target], { ids: ['corvel'], probed: true }],
    [[A.install], { ids: [], probed: true }],
    [[A.silent, A.target], { ids: ['corvel'], probed: true }],
    [[], { ids: [], probed: false }],
    [[A.silent], { ids: [], probed: false }],
  ];
  const answers = await Promise.all(cases.map(([addresses]) => ok('probe_modules', { addresses })));
  answers.forEach((a, i) => assert.deepEqual(a, cases[i][1], JSON.stringify(cases[i][0])));
});

test('settings: read, write and read back, copy to another drone', async () => {
  const read = await ok('read_settings', { address: A.plain });
  assert.deepEqual(Object.keys(read), ['values', 'schema', 'fingerprint']);
  assert.match(read.fingerprint, /^[0-9a-f]{16}$/);
  assert.equal(read.values['camera.profile'], 'IMX219-77');
  assert.equal(read.values['camera.framerate'], '30', 'the factory settings the editor knows');
  assert.equal(read.values['video.label'], 'Main camera');
  assert.deepEqual(Object.keys(read.schema['video.bitrate_kbps']), ['label', 'description', 'value_type', 'reference', 'variants', 'value']);
  assert.deepEqual(read.schema['video.bitrate_kbps'].variants, { 1500: 'Low', 4000: 'Normal', 8000: 'High' });

  assert.equal(await ok('write_settings', { address: A.plain, values: { 'flight.max_altitude_m': '90', 'video.label': 'Front cam', 'camera.profile': '/thermal/wide/', 'manage.serial': 'stolen' } }), null);
  const back = await ok('read_setting_values', { address: A.plain });
  assert.deepEqual(Object.keys(back), ['fingerprint', 'values']);
  assert.equal(back.values['flight.max_altitude_m'], '90');
  assert.equal(back.values['video.label'], 'Front cam');
  assert.equal(back.values['camera.profile'], 'thermal/wide');
  assert.equal(back.values['manage.serial'], read.values['manage.serial']);
  assert.notEqual(back.fingerprint, read.fingerprint);

  const errors = await Promise.all([
    bridge.call('read_settings', { address: A.faulty }),
    bridge.call('write_settings', { address: A.plain, values: { 'manage.uuid': 'x' } }),
    bridge.call('copy_settings', { from: A.empty, to: [A.target] }),
    bridge.call('read_setting_values', { address: A.silent }),
    bridge.call('copy_settings', { from: A.silent, to: [A.target] }),
    bridge.call('write_settings', { address: 'bad_host', values: { a: '1' } }),
  ]);
  assert.deepEqual(errors[4], { error: 'operation timed out' });
  assert.deepEqual(errors[5], { error: 'not an address: bad_host' });
  assert.ok(errors[0].error && errors[0].error.length > 0);
  assert.deepEqual(errors[1], { error: 'the configuration has no shareable settings' });
  assert.ok(errors[2].ok);  // the empty-telemetry drone still has settings
  assert.deepEqual(errors[3], { error: 'operation timed out' });

  const copy = await ok('copy_settings', { from: A.plain, to: [A.target] });
  assert.deepEqual(copy.results, [{ address: A.target, ok: true, error: '' }]);
  assert.deepEqual(copy.held, ['manage.serial', 'manage.uuid', 'vision_gps.start_latitude', 'vision_gps.start_longitude']);
  assert.equal(copy.copied, Object.keys(back.values).length - 4);
  const targetValues = await ok('read_setting_values', { address: A.target });
  assert.equal(targetValues.values['camera.profile'], 'thermal/wide');
  assert.equal(targetValues.values['video.bitrate_kbps'], '4000');
  assert.equal(targetValues.values['extra.only_here'], 'kept');
  assert.equal(targetValues.values['manage.uuid'], key(3));
});

test('installation runs through its stages', async () => {
  assert.deepEqual(await ok('install_devices', { address: A.install }), ['00:00:00:00:00:00', 'b8:27:eb:4f:10:2a']);
  assert.equal(await ok('install_default_device', { address: A.install }), '00:00:00:00:00:00');
  assert.deepEqual(await ok('install_devices', { address: A.faulty }), []);
  assert.equal(await ok('install_default_device', { address: A.faulty.replace('17', '99') }), null);
  assert.deepEqual(await ok('install_progress', { address: A.install }), { stage: 'idle' });
  const noDrone = await bridge.call('install_start', { address: A.silent.replace('20', '99'), device: '00:00:00:00:00:00' });
  assert.ok(noDrone.error && noDrone.error.length > 0, JSON.stringify(noDrone));
  assert.equal(await ok('install_start', { address: A.install, device: '00:00:00:00:00:00' }), null);
  const seen = [];
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    const p = await ok('install_progress', { address: A.install });
    const last = seen[seen.length - 1];
    if (!last || JSON.stringify(last) !== JSON.stringify(p)) seen.push(p);
    if (p.stage === 'done') break;
    await sleep(150);
  }
  const stages = seen.map((p) => p.stage).filter((s, i, all) => s !== all[i - 1]);
  assert.deepEqual(stages, ['downloading', 'installing', 'restarting', 'unreachable', 'done'], JSON.stringify(seen));
  const pcts = seen.filter((p) => p.stage === 'downloading').map((p) => p.pct);
  assert.ok(pcts.length >= 3 && pcts.every((p, i) => i === 0 || p > pcts[i - 1]), JSON.stringify(pcts));
  assert.deepEqual(await ok('install_progress', { address: A.silent.replace('20', '98') }), { stage: 'unreachable' });
});

test('link commands check and answer their links whole; the bridge launches nothing, the page opens them', async () => {
  rmSync(openerLog, { force: true });
  const link = `${PORTAL}/records/flights?drone=a b&from=2025-01-01&q='x';$(id)`;
  assert.equal(await ok('open_module', { address: A.plain, port: 8080 }), `http://${A.plain}:8080`);
  assert.equal(await ok('open_portal_link', { url: link }), link);
  const flights = await ok('open_flight_records', { clientId: ' client 42 ' });
  assert.match(flights, new RegExp(`^${PORTAL.replace(/[.]/g, '\\.')}/login/\\?key=[0-9a-f]{32}&fid=[a-z0-9._~-]+&stamp=\\d{12}$`));
  assert.deepEqual(await bridge.call('open_module', { address: A.plain, port: 22 }), { error: 'port 22 is not a module port' });
  assert.ok((await bridge.call('open_flight_records', { clientId: '   ' })).error);
  assert.deepEqual(await bridge.call('open_portal_link', { url: 'https://elsewhere.example/' }), { error: 'not the customer portal: https://elsewhere.example/' });
  // A desktop opener would have run by now: the bridge's namespace has no desktop to open on.
  await sleep(500);
  assert.equal(existsSync(openerLog), false, 'the bridge ran a desktop opener');
});
