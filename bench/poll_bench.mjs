// poll_drone through the headless bridge against what the poll itself sends: "/cpujson" and
// "/localrev" from the same simulated drone, together, by a plain client keeping its
// connections open as the bridge's client does. Prints both, the same pair on new
// connections and a lone GET of "/cpujson" for reference, and the ratio poll/pair (goal:
// 1.3 or less).
// Run inside the namespace harness: scripts/in-netns.sh --addr 10.77.5.1/24 --addr 10.77.5.10/24 -- node bench/poll_bench.mjs
import http from 'node:http';
import { startBridge, startSim } from '../tests/e2e/lib/harness.mjs';

const DRONE = '10.77.5.10';
const N = Number(process.env.POLL_BENCH_N ?? 300);
const fresh = new http.Agent({ keepAlive: false });
const kept = new http.Agent({ keepAlive: true, maxSockets: 2 });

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
try {
  const poll = async () => {
    const a = await bridge.call('poll_drone', { addresses: [DRONE] });
    if (a.ok?.kind !== 'ok') throw new Error('poll failed: ' + JSON.stringify(a));
  };
  for (let i = 0; i < 30; i++) { await bareGet(); await pairKept(); await pairFresh(); await poll(); }  // warm-up
  // Interleaved one by one, so that load from other work on the machine hits all alike.
  const bare = [], kept2 = [], fresh2 = [], polled = [];
  for (let i = 0; i < 3 * N; i++) {
    bare.push(await timeOne(bareGet));
    kept2.push(await timeOne(pairKept));
    fresh2.push(await timeOne(pairFresh));
    polled.push(await timeOne(poll));
  }
  const line = (what, xs) => console.log(`${what.padEnd(44)} median ${median(xs).toFixed(3)} ms, mean ${mean(xs).toFixed(3)} ms`);
  line('lone GET /cpujson, new connection:', bare);
  line('/cpujson + /localrev together, new connections:', fresh2);
  line('/cpujson + /localrev together, kept open:', kept2);
  line('poll_drone via the bridge:', polled);
  console.log(`ratio poll/pair kept open (medians): ${(median(polled) / median(kept2)).toFixed(2)} (goal <= 1.3); ` +
              `poll/pair on new connections: ${(median(polled) / median(fresh2)).toFixed(2)}`);
} finally {
  await bridge.stop();
  await sim.stop();
}
