// poll_drone through the headless bridge against what the poll itself sends: "/cpujson" and
// "/localrev" from the same simulated drone, together, by a plain client keeping its
// connections open as the bridge's client does. The bridge is called as the page calls it: a
// POST with its length, on a connection kept open. Prints each, the same pair on new
// connections and a lone GET of "/cpujson" for reference, the ratio poll/pair (goal: 1.3 or
// less) both of the medians and as the median of the paired rounds, and where the difference
// goes: the bridge's round trip alone (`app_info`, a command that does no I/O) and the poll's
// time beyond that round trip against the pair.
// Then as the page calls it in a cycle: BATCH drones (10.77.5.10 and on) polled in one request
// to the bridge's batch path, answered line by line, against the same BATCH pairs sent at once
// by the plain client (goal: 1.3 or less).
// Run through `ninja -C build bench-poll`, which gives the namespace the drones' addresses.
import http from 'node:http';
import { startBridge, startSim } from '../tests/e2e/lib/harness.mjs';

const DRONE = '10.77.5.10';
const N = Number(process.env.POLL_BENCH_N ?? 300);
const fresh = new http.Agent({ keepAlive: false });
const kept = new http.Agent({ keepAlive: true, maxSockets: 2 });
const toBridge = new http.Agent({ keepAlive: true, maxSockets: 1 });
const BATCH = 32;
const DRONES = Array.from({ length: BATCH }, (_, i) => `10.77.5.${10 + i}`);
const keptMany = new http.Agent({ keepAlive: true, maxSockets: 2 * BATCH });

function get(path, agent, host = DRONE) {
  return new Promise((resolve, reject) => {
    http.get({ host, port: 8080, path, agent }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve(body));
    }).on('error', reject);
  });
}
const bareGet = () => get('/cpujson', fresh);
const pairKept = () => Promise.all([get('/cpujson', kept), get('/localrev', kept)]);
const pairFresh = () => Promise.all([get('/cpujson', fresh), get('/localrev', fresh)]);
const pairsAtOnce = () => Promise.all(DRONES.map((d) => Promise.all([get('/cpujson', keptMany, d), get('/localrev', keptMany, d)])));

async function timeOne(f) {
  const start = process.hrtime.bigint();
  await f();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

const sim = await startSim({
  drones: DRONES.map((address, i) => ({ name: `bench${i}`, hkey: i.toString(16).padStart(32, 'c'), addresses: [address], ports: [8080] })),
});
const bridge = await startBridge();
// A command call as the page's fetch sends it.
const call = (name, args) => new Promise((resolve, reject) => {
  const body = JSON.stringify(args);
  const req = http.request({
    host: '127.0.0.1', port: bridge.port, method: 'POST', path: '/invoke/' + name, agent: toBridge,
    headers: { 'X-Vuzi-Bridge': bridge.token, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
  }, (res) => {
    let text = '';
    res.setEncoding('utf8');
    res.on('data', (c) => (text += c));
    res.on('end', () => resolve(JSON.parse(text)));
  });
  req.on('error', reject);
  req.end(body);
});
// BATCH polls as one batch, as the page sends a turn's calls; resolves once every line came.
const pollBatch = () => new Promise((resolve, reject) => {
  const body = JSON.stringify({ calls: DRONES.map((d) => ({ cmd: 'poll_drone', args: { addresses: [d] } })) });
  const req = http.request({
    host: '127.0.0.1', port: bridge.port, method: 'POST', path: '/invoke',
    headers: { 'X-Vuzi-Bridge': bridge.token, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
  }, (res) => {
    let text = '';
    res.setEncoding('utf8');
    res.on('data', (c) => (text += c));
    res.on('end', () => {
      const answers = text.split('\n').filter(Boolean).map((l) => JSON.parse(l));
      if (answers.length !== BATCH || answers.some((a) => a.ok?.kind !== 'ok')) reject(new Error('batch failed: ' + text.slice(0, 300)));
      else resolve();
    });
  });
  req.on('error', reject);
  req.end(body);
});
try {
  const poll = async () => {
    const a = await call('poll_drone', { addresses: [DRONE] });
    if (a.ok?.kind !== 'ok') throw new Error('poll failed: ' + JSON.stringify(a));
  };
  const roundTrip = async () => {
    const a = await call('app_info', {});
    if (!a.ok) throw new Error('app_info failed: ' + JSON.stringify(a));
  };
  for (let i = 0; i < 30; i++) { await bareGet(); await pairKept(); await pairFresh(); await poll(); await roundTrip(); }  // warm-up
  // Interleaved one by one, so that load from other work on the machine hits all alike.
  const bare = [], kept2 = [], fresh2 = [], polled = [], trip = [];
  for (let i = 0; i < 3 * N; i++) {
    bare.push(await timeOne(bareGet));
    kept2.push(await timeOne(pairKept));
    fresh2.push(await timeOne(pairFresh));
    polled.push(await timeOne(poll));
    trip.push(await timeOne(roundTrip));
  }
  const line = (what, xs) => console.log(`${what.padEnd(48)} median ${median(xs).toFixed(3)} ms, mean ${mean(xs).toFixed(3)} ms`);
  line('lone GET /cpujson, new connection:', bare);
  line('/cpujson + /localrev together, new connections:', fresh2);
  line('/cpujson + /localrev together, kept open:', kept2);
  line('poll_drone via the bridge:', polled);
  line('app_info via the bridge (its round trip alone):', trip);
  const paired = polled.map((p, i) => p / kept2[i]);
  console.log(`ratio poll/pair kept open: ${(median(polled) / median(kept2)).toFixed(2)} of the medians, ` +
              `${median(paired).toFixed(2)} paired (goal <= 1.3); ` +
              `poll/pair on new connections: ${(median(polled) / median(fresh2)).toFixed(2)}`);
  const beyond = polled.map((p, i) => p - trip[i]);
  console.log(`the poll beyond the bridge's round trip: median ${median(beyond).toFixed(3)} ms, ` +
              `${(median(beyond) / median(kept2)).toFixed(2)} of the pair kept open`);

  for (let i = 0; i < 10; i++) { await pairsAtOnce(); await pollBatch(); }  // warm-up
  const many = [], batched = [];
  for (let i = 0; i < N; i++) {
    many.push(await timeOne(pairsAtOnce));
    batched.push(await timeOne(pollBatch));
  }
  line(`${BATCH} pairs at once, kept open:`, many);
  line(`${BATCH} polls in one batch via the bridge:`, batched);
  const pairedBatch = batched.map((b, i) => b / many[i]);
  console.log(`ratio batch/pairs: ${(median(batched) / median(many)).toFixed(2)} of the medians, ` +
              `${median(pairedBatch).toFixed(2)} paired (goal <= 1.3); per poll ${(median(batched) / BATCH).toFixed(3)} ms`);
} finally {
  await bridge.stop();
  await sim.stop();
}
