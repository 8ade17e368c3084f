// Memory across answers: 32 simulated drones whose module service answers every request
// with a 6 MiB body (chunked, just under the 8 MiB cap of one answer), all polled at once
// and again as soon as each poll ends, through the headless bridge. Prints the bridge's
// peak resident memory (goal: 100 MB or less), the polls that came back "ok", the ones
// wrongly "unreachable" (goal: none) and the ones refused as this computer's own shortage,
// against the same run with 32 drones answering their usual small bodies as the baseline.
// Run it with bench/answer-memory.sh, which makes the namespace and the lab addresses.
import { readFileSync } from 'node:fs';
import { startBridge, startSim } from '../tests/e2e/lib/harness.mjs';

const DRONES = 32;
const SECONDS = Number(process.env.MEMORY_SECONDS ?? 20);
const address = (i) => `10.77.10.${10 + i}`;
const peakRssMB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

async function phase(faults) {
  const drones = Array.from({ length: DRONES }, (_, i) => ({
    name: `m${i}`, hkey: i.toString(16).padStart(32, 'e'), addresses: [address(i)], ports: [8080], faults,
  }));
  const sim = await startSim({ drones });
  const bridge = await startBridge();
  const stats = { ok: 0, unreachable: 0, ours: 0, other: new Map() };
  const end = Date.now() + SECONDS * 1000;
  try {
    await Promise.all(drones.map(async (d) => {
      while (Date.now() < end) {
        const a = await bridge.call('poll_drone', { addresses: d.addresses });
        if (a.ok?.kind === 'ok') stats.ok++;
        else if (a.ok?.kind === 'unreachable') stats.unreachable++;
        else if (/ran out of resources/.test(a.error ?? '')) stats.ours++;
        else stats.other.set(JSON.stringify(a), (stats.other.get(JSON.stringify(a)) ?? 0) + 1);
      }
    }));
    stats.rss = peakRssMB(bridge.child.pid);
  } finally {
    await bridge.stop();
    await sim.stop();
  }
  return stats;
}

function report(label, s) {
  console.log(`${label}: peak bridge RSS ${s.rss.toFixed(0)} MB; polls ok ${s.ok}, unreachable ${s.unreachable} (goal 0), ` +
              `refused as our own shortage ${s.ours}`);
  for (const [what, n] of s.other) console.log(`    ${n} x ${what}`);
}

const base = await phase(undefined);
report(`baseline, ${DRONES} drones with small answers`, base);
const big = await phase({ ':8080': 'chunked:65536' });
report(`${DRONES} drones answering 6 MiB bodies`, big);
console.log(`ratio peak RSS large/small answers: ${(big.rss / base.rss).toFixed(2)}; ` +
            `peak RSS against the 100 MB goal: ${(big.rss / 100).toFixed(2)}`);
process.exitCode = big.unreachable === 0 && big.rss <= 100 ? 0 : 1;
