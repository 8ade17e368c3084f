// The bridge's relay: grants asked for with the token, spent by plain GETs on the bridge's own
// origin, reaching only drones discovery reported and only their camera and module pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startBridge, startSim } from './lib/harness.mjs';

const key = (n) => n.toString(16).padStart(32, 'c');
const A = { cam: '10.77.8.10', locked: '10.77.8.11', stranger: '10.77.8.12', nocam: '10.77.8.13' };
let sim, bridge;

before(async () => {
  sim = await startSim({
    drones: [
      { name: 'cam', hkey: key(1), addresses: [A.cam], ports: [8080, 8000] },
      { name: 'locked', hkey: key(2), addresses: [A.locked], ports: [8080], password: 'hunter2' },
      { name: 'stranger', hkey: key(3), addresses: [A.stranger], ports: [8080] },
      { name: 'nocam', hkey: key(4), addresses: [A.nocam], ports: [8080], has_camera: false },
    ],
  });
  bridge = await startBridge();
  // Discovery reports three of them; the stranger is never asked for.
  for (const a of [A.cam, A.locked, A.nocam]) await bridge.ok('discover_drone', { address: a });
});

after(async () => {
  await bridge?.stop();
  await sim?.stop();
});

/** One request to the bridge; a body is read up to `limit` bytes, then the connection is dropped. */
function raw(method, path, { headers = {}, body, limit = 1 << 20 } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: bridge.port, method, path, headers, agent: false }, (res) => {
      const chunks = [];
      let size = 0;
      const done = () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) });
      res.on('data', (c) => {
        chunks.push(c);
        size += c.length;
        if (size >= limit) {
          done();
          req.destroy();
        }
      });
      res.on('end', done);
    });
    req.on('error', (e) => (e.code === 'ECONNRESET' ? null : reject(e)));
    if (body !== undefined) req.write(body);
    req.end();
  });
}

const asPage = (extra = {}) => ({ Host: `127.0.0.1:${bridge.port}`, ...extra });
const ask = (args, headers = { 'X-Vuzi-Bridge': bridge.token }) =>
  raw('POST', '/relay', { headers: asPage({ 'Content-Type': 'application/json', ...headers }), body: JSON.stringify(args) });
async function grant(address, port, use) {
  const r = await ask({ address, port, use });
  const answer = JSON.parse(r.body);
  assert.equal(r.status, 200, JSON.stringify(answer));
  assert.match(answer.ok, /^\/relay\/[0-9a-f]{32}\/$/);
  return answer.ok;
}

test('asking for a grant: the token, the origin, a drone discovery reported, a camera or page port', async () => {
  const cases = [
    [{ address: A.cam, port: 8080, use: 'camera' }, {}, 200, null],
    [{ address: A.cam, port: 8080, use: 'camera' }, { 'X-Vuzi-Bridge': '' }, 401, 'missing or wrong bridge token'],
    [{ address: A.cam, port: 8080, use: 'camera' }, { 'X-Vuzi-Bridge': 'f'.repeat(64) }, 401, 'missing or wrong bridge token'],
    [{ address: A.cam, port: 8080, use: 'camera' }, { Origin: 'http://evil.example' }, 403, 'requests from another origin are refused'],
    [{ address: A.cam, port: 8080, use: 'camera' }, { Host: 'evil.example' }, 403, 'unexpected host; the bridge answers only on loopback'],
    [{ address: A.stranger, port: 8080, use: 'camera' }, {}, 403, `not a drone this bridge has found: ${A.stranger}`],
    [{ address: '127.0.0.1', port: 8765, use: 'page' }, {}, 403, "port 8765 is not a drone's camera or module page"],
    [{ address: A.cam, port: 5050, use: 'page' }, {}, 403, "port 5050 is not a drone's camera or module page"],
    [{ address: A.cam, port: 22, use: 'page' }, {}, 403, "port 22 is not a drone's camera or module page"],
    [{ address: A.cam, port: 8000, use: 'camera' }, {}, 403, 'the camera is on port 8080, not 8000'],
    [{ address: A.cam, port: '8080', use: 'camera' }, {}, 400, 'the relay request needs `port` as a whole number'],
    [{ address: A.cam, port: 8080, use: 'proxy' }, {}, 400, 'the relay request needs `use`: camera or page'],
  ];
  for (const [args, headers, status, error] of cases) {
    const r = await ask(args, { 'X-Vuzi-Bridge': bridge.token, ...headers });
    assert.equal(r.status, status, `${JSON.stringify(args)} ${JSON.stringify(headers)}: ${r.body}`);
    if (error) assert.deepEqual(JSON.parse(r.body), { error }, JSON.stringify(args));
  }
  assert.equal((await raw('GET', '/relay', { headers: asPage({ 'X-Vuzi-Bridge': bridge.token }) })).status, 405);
});

test('a camera grant shows the stream and stills, and nothing else of the drone', async () => {
  const g = await grant(A.cam, 8080, 'camera');
  const stream = await raw('GET', g + 'quality', { headers: asPage(), limit: 4096 });
  assert.equal(stream.status, 200);
  assert.match(stream.headers['content-type'], /^multipart\/x-mixed-replace/);
  assert.ok(stream.body.includes('Content-Type: image/jpeg'), 'a frame of the stream');
  assert.equal(stream.headers['cross-origin-resource-policy'], 'same-origin');
  const still = await raw('GET', g + 'camera?t=7', { headers: asPage({ 'Sec-Fetch-Site': 'same-origin' }) });
  assert.equal(still.status, 200);
  assert.equal(still.headers['content-type'], 'image/jpeg');
  assert.deepEqual([...still.body.subarray(0, 2)], [0xff, 0xd8]);
  assert.equal(still.headers['cache-control'], 'no-store');

  const refused = [
    ['GET', g + 'locals', {}, 403],
    ['GET', g + 'cpujson', {}, 403],
    ['GET', g, {}, 403],
    ['GET', g + 'camera/../setpass/x', {}, 403],
    ['GET', g + 'camera?x=%0d%0aHost:evil', {}, 400],
    ['POST', g + 'camera', {}, 405],
    ['GET', g + 'camera', { 'Sec-Fetch-Site': 'cross-site' }, 403],
    ['GET', g + 'camera', { 'Sec-Fetch-Site': 'same-site' }, 403],
    ['GET', g + 'camera', { Origin: 'http://evil.example' }, 403],
    ['GET', g + 'camera', { Host: `evil.example:${bridge.port}` }, 403],
    ['GET', g + 'camera', { Host: `localhost.evil.example` }, 403],
    ['GET', `/relay/${'0'.repeat(32)}/camera`, {}, 403],
    ['GET', '/relay/camera', {}, 404],
  ];
  for (const [method, path, headers, status] of refused) {
    const r = await raw(method, path, { headers: asPage(headers) });
    assert.equal(r.status, status, `${method} ${path} ${JSON.stringify(headers)}: ${r.body}`);
  }
});

test("a page grant opens a module page in a sandbox, and never the module service's commands", async () => {
  const wendra = await grant(A.cam, 8000, 'page');
  const page = await raw('GET', wendra, { headers: asPage({ 'Sec-Fetch-Site': 'none' }) });
  assert.equal(page.status, 200);
  assert.match(page.body.toString(), /Navigation/);
  assert.match(page.headers['content-security-policy'], /^sandbox /);
  assert.ok(!/allow-same-origin/.test(page.headers['content-security-policy']), 'the drone page gets an origin of its own');
  assert.equal(page.headers['referrer-policy'], 'no-referrer');

  const corvel = await grant(A.cam, 8080, 'page');
  assert.match((await raw('GET', corvel, { headers: asPage() })).body.toString(), /Flight Control/);
  for (const path of ['setpass/abc.css', 'pass/00', 'removepass', 'pubaddr/start', 'locals', 'quality', 'camera']) {
    const r = await raw('GET', corvel + path, { headers: asPage() });
    assert.equal(r.status, 403, `${path}: ${r.body}`);
  }
  // The refused commands never reached the drone: no password, no public address.
  assert.equal((await bridge.ok('poll_drone', { addresses: [A.cam] })).password_set, false);
  assert.equal((await bridge.ok('pub_status', { address: A.cam })).active, false);
});

test('what the drone answers: its own status, and a web page is no picture', async () => {
  const noCamera = await raw('GET', (await grant(A.nocam, 8080, 'camera')) + 'camera?t=1', { headers: asPage() });
  assert.equal(noCamera.status, 404);
  const locked = await raw('GET', (await grant(A.locked, 8080, 'camera')) + 'camera?t=1', { headers: asPage() });
  assert.equal(locked.status, 502);
  assert.match(locked.body.toString(), /the drone answered no picture/);
});
