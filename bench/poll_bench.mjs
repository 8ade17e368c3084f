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
  for (let i = 0; i < 30; i++) { await bareGet(); await poll(); }  // warm-up
  // Alternating one by one, so that load from other work on the machine hits both alike.
  const bare = [], polled = [];
  for (let i = 0; i < 3 * N; i++) {
    bare.push(await timeOne(bareGet));
    polled.push(await timeOne(poll));
  }
  console.log(`bare GET /cpujson:         median ${median(bare).toFixed(3)} ms, mean ${mean(bare).toFixed(3)} ms`);
  console.log(`poll_drone via the bridge: median ${median(polled).toFixed(3)} ms, mean ${mean(polled).toFixed(3)} ms`);
  console.log(`ratio poll/bare (medians): ${(median(polled) / median(bare)).toFixed(2)} (goal <= 1.5)`);
} finally {
  await bridge.stop();
  await sim.stop();
}
