// A large fleet on the page's cadences through the headless bridge: every drone polled in
// cycles of 2.5 s, its modules probed every 4 s, its settings read every 5 s, its public
// address every 10 s and its SD state every 3 s when the poll gave none, each timer with at
// most 32 drones at once, as the page. Prints the calls made, the drones reported unreachable
// and the commands that failed (goal: none of either, the simulated drones all answer), and
// the bridge's descriptors, CPU and memory; then the same for a small fleet measured in the
// same run as the baseline, with the ratios of CPU per call and descriptors per drone. The
// bridge runs under a hard limit of FLEET_FD_LIMIT descriptors (20,000); its descriptors
// should follow the work in flight, not the fleet (goal: under 4,000 at any size). The drones
// are served by one simulator per SIM_DRONES (2,500) of them, each within its own descriptor
// limit. Run it with bench/bridge-fleet.sh, which makes the namespace and the lab addresses.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { startBridge, startSim } from '../tests/e2e/lib/harness.mjs';

const N = Number(process.env.FLEET_N ?? 10000);
const FD_LIMIT = Number(process.env.FLEET_FD_LIMIT ?? 20000);
const SIM_DRONES = 2500;
const SECONDS = Number(process.env.FLEET_SECONDS ?? 60);
const BASELINE_N = Number(process.env.FLEET_BASELINE_N ?? 100);
const BASELINE_SECONDS = Number(process.env.FLEET_BASELINE_SECONDS ?? 20);
const IN_FLIGHT = 32;  // as many as the page polls at once
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Lab addresses 10.78.0.10 upwards in 10.78.0.0/18, never .0 or .255 of a /24; bench/bridge-fleet.sh
// puts the same ones on the link.
function droneAddress(i) {
  const k = i + 9;
  return `10.78.${Math.floor(k / 254)}.${(k % 254) + 1}`;
}

function cpuSeconds(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;
}
const descriptors = (pid) => readdirSync(`/proc/${pid}/fd`).length;
const peakRssMiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

async function phase(n, seconds) {
  const drones = Array.from({ length: n }, (_, i) => ({
    name: `d${i}`, hkey: i.toString(16).padStart(32, 'f'), addresses: [droneAddress(i)], ports: [8080, 8000],
  }));
  const sims = [];
  for (let i = 0; i < n; i += SIM_DRONES) sims.push(await startSim({ drones: drones.slice(i, i + SIM_DRONES) }));
  const bridge = await startBridge();
  const pid = bridge.child.pid;
  execFileSync('prlimit', ['--pid', String(pid), `--nofile=${FD_LIMIT}:${FD_LIMIT}`]);
  const stats = { calls: 0, unreachable: 0, failed: 0, canceled: 0, failures: new Map(), maxFds: 0, cycles: 0 };
  const fail = (what) => { stats.failed++; stats.failures.set(what, (stats.failures.get(what) ?? 0) + 1); };
  const call = async (name, args) => {
    stats.calls++;
    const a = await bridge.call(name, args);
    if ('error' in a) fail(`${name}: ${a.error}`);
    // A read cut off on this side (a settings read reports it in its answer, not as an error).
    if (JSON.stringify(a).includes('operation canceled')) stats.canceled++;
    return a.ok;
  };
  // Each of the page's timers walks the fleet on its own, at most 6 drones at a time, so
  // that a drone's poll, module probe, settings read and so on may overlap as on the page.
  const sdUnknown = drones.map(() => false);
  const timers = [
    [2500, async (address, i) => {
      const poll = await call('poll_drone', { addresses: [address] });
      if (poll?.kind === 'unreachable') stats.unreachable++;
      sdUnknown[i] = poll?.kind === 'ok' && poll.sd_locked == null;
      if (i === n - 1) stats.cycles++;
    }],
    [4000, (address) => call('probe_modules', { addresses: [address] })],
    [3000, (address, i) => (sdUnknown[i] ? call('sd_locked', { address }) : null)],
    [5000, (address) => call('read_setting_values', { address })],
    [10000, (address) => call('pub_status', { address })],
  ];
  const sampler = setInterval(() => { stats.maxFds = Math.max(stats.maxFds, descriptors(pid)); }, 250);
  const cpu0 = cpuSeconds(pid);
  const end = Date.now() + seconds * 1000;
  const walk = async ([period, work]) => {
    while (Date.now() < end) {
      const start = Date.now();
      let next = 0;
      await Promise.all(Array.from({ length: IN_FLIGHT }, async () => {
        while (next < n && Date.now() < end) {
          const i = next++;
          await work(drones[i].addresses[0], i);
        }
      }));
      const left = Math.min(period - (Date.now() - start), end - Date.now());
      if (left > 0) await sleep(left);
    }
  };
  try {
    await Promise.all(timers.map(walk));
  } finally {
    clearInterval(sampler);
  }
  stats.cpu = cpuSeconds(pid) - cpu0;
  stats.maxFds = Math.max(stats.maxFds, descriptors(pid));
  stats.rss = peakRssMiB(pid);
  await bridge.stop();
  for (const sim of sims) await sim.stop();
  return stats;
}

function report(label, n, s) {
  console.log(`${label}: ${n} drones, ${s.cycles} complete poll cycles, ${s.calls} calls`);
  console.log(`  unreachable polls: ${s.unreachable} (goal 0)   failed commands: ${s.failed} (goal 0)   ` +
              `canceled reads: ${s.canceled} (goal 0)`);
  for (const [what, count] of s.failures) console.log(`    ${count} x ${what}`);
  console.log(`  bridge: at most ${s.maxFds} descriptors (${(s.maxFds / n).toFixed(2)} per drone), ` +
              `${s.cpu.toFixed(1)} CPU-s (${((s.cpu / s.calls) * 1000).toFixed(2)} ms per call), peak RSS ${s.rss.toFixed(0)} MiB`);
}

const base = await phase(BASELINE_N, BASELINE_SECONDS);
report('baseline', BASELINE_N, base);
const big = await phase(N, SECONDS);
report('fleet', N, big);
console.log(`ratio CPU per call fleet/baseline: ${((big.cpu / big.calls) / (base.cpu / base.calls)).toFixed(2)}; ` +
            `descriptors per drone fleet/baseline: ${((big.maxFds / N) / (base.maxFds / BASELINE_N)).toFixed(2)}; ` +
            `descriptors fleet/baseline: ${(big.maxFds / base.maxFds).toFixed(2)} for ${(N / BASELINE_N).toFixed(0)}x the drones`);
console.log(`bridge descriptors ${big.maxFds} of the goal 4000 (hard limit ${FD_LIMIT}): ratio ${(big.maxFds / 4000).toFixed(2)}`);
process.exitCode = big.unreachable + big.failed + big.canceled === 0 && big.maxFds < 4000 ? 0 : 1;
