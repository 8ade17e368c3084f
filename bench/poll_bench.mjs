// poll_drone through the headless bridge against a bare HTTP GET of "/cpujson" from the
// same simulated drone, in the same run. Prints both and the ratio (goal: 1.5 or less).
// Run inside the namespace harness: scripts/in-netns.sh --addr 10.77.5.1/24 --addr 10.77.5.10/24 -- node bench/poll_bench.mjs
import http from 'node:http';
import { startBridge, startSim } from '../tests/e2e/lib/harness.mjs';

const DRONE = '10.77.5.10';
const N = Number(process.env.POLL_BENCH_N ?? 300);
const agent = new http.Agent({ keepAlive: false });

function bareGet() {
  return new Promise((resolve, reject) => {
    http.get({ host: DRONE, port: 8080, path: '/cpujson', agent }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve(body));
    }).on('error', reject);
  });
}

async function timeIt(n, f) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) await f();
  return Number(process.hrtime.bigint() - start) / 1e6 / n;
}

const sim = await startSim({ drones: [{ name: 'bench', hkey: 'c'.repeat(32), addresses: [DRONE], ports: [8080] }] });
const bridge = await startBridge();
try {
  const poll = async () => {
    const a = await bridge.call('poll_drone', { addresses: [DRONE] });
    if (a.ok?.kind !== 'ok') throw new Error('poll failed: ' + JSON.stringify(a));
  };
  await timeIt(30, bareGet);
  await timeIt(30, poll);
  let bare = 0, polled = 0;
  for (let round = 0; round < 3; round++) {  // interleaved rounds
    bare += await timeIt(N, bareGet);
    polled += await timeIt(N, poll);
  }
  bare /= 3; polled /= 3;
  console.log(`bare GET /cpujson:        ${bare.toFixed(3)} ms per request`);
  console.log(`poll_drone via the bridge: ${polled.toFixed(3)} ms per poll`);
  console.log(`ratio poll/bare: ${(polled / bare).toFixed(2)} (goal <= 1.5)`);
} finally {
  await bridge.stop();
  await sim.stop();
}
