// poll_drone through the headless bridge against what the poll itself sends: "/cpujson" and
// "/localrev" from the same simulated drone, together, by a plain client keeping its
// connections open as the bridge's client does. The bridge is called as the page calls it: a
// POST with its length, on a connection kept open. Prints each, the same pair on new
// connections and a lone GET of "/cpujson" for reference, the ratio poll/pair (goal: 1.3 or
// less) both of the medians and as the median of the paired rounds, and where the difference
// goes: the bridge's round trip alone (`app_info`, a command that does no I/O) and the poll's
// time beyond that round trip against the pair.
// Run inside the namespace harness: scripts/in-netns.sh --addr 10.77.5.1/24 --addr 10.77.5.10/24 -- node bench/poll_bench.mjs
import http from 'node:http';
import { startBridge, startSim } from '../tests/e2e/lib/harness.mjs';

const DRONE = '10.77.5.10';
const N = Number(process.env.POLL_BENCH_N ?? 300);
const fresh = new http.Agent({ keepAlive: false });
const kept = new http.Agent({ keepAlive: true, maxSockets: 2 });
const toBridge = new http.Agent({ keepAlive: true, maxSockets: 1 });

function get(path, agent) {
  return new Promise((resolve, reject) => {
    http.get({ host: DRONE, port: 8080, path, agent }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve(body));
    }).on('error', reject);
  });
}
const bareGet = () => get('/cpujson', fresh);
const pairKept = () => Promise.all([get('/cpujson', kept), get('/localrev', kept)]);
const pairFresh = () => Promise.all([get('/cpujson', fresh), get('/localrev', fresh)]);

async function timeOne(f) {
  const start = process.hrtime.bigint();
  await f();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

const sim = await startSim({ drones: [{ name: 'bench', hkey: 'c'.repeat(32), addresses: [DRONE], ports: [8080] }] });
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
} finally {
  await bridge.stop();
  await sim.stop();
}
