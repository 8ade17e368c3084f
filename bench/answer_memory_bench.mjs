// Memory across answers: 32 simulated drones whose password check ("/localrev") answers
// endlessly (each answer is cut at the 8 MiB cap of one answer), all polled at once and again
// as soon as each poll ends, through the headless bridge, together with 4 drones answering
// as usual. Prints the idle bridge's resident memory measured first as the baseline, its peak
// while the answers run against that baseline and against the 64 MiB budget for answers in
// flight (goal: a peak of 100 MB or less), and how the polls came back: every one should be
// "ok" (the endless check leaves the password state unknown), none "unreachable" and none
// refused as this computer's own shortage. The same with every drone answering as usual is
// measured in the same run for comparison.
// MEMORY_FAULT picks another fault mode of the simulator for the large answers (for example
// "chunked:65536", complete answers of 6 MiB). Run it with bench/answer-memory.sh, which makes
// the namespace and the lab addresses.
import { readFileSync } from 'node:fs';
import { startBridge, startSim } from '../tests/e2e/lib/harness.mjs';

const ENDLESS = 32;
const STEADY = 4;
const BUDGET_MIB = 64;
const GOAL_MIB = 100e6 / 2 ** 20;  // the goal of 100 MB
const FAULT = process.env.MEMORY_FAULT ?? 'endless';  // the simulator's fault mode of the large answers
const SECONDS = Number(process.env.MEMORY_SECONDS ?? 20);
const address = (i) => `10.77.10.${10 + i}`;
const statusMiB = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function phase(endless) {
  const drones = Array.from({ length: ENDLESS + STEADY }, (_, i) => ({
    name: `m${i}`, hkey: i.toString(16).padStart(32, 'e'), addresses: [address(i)], ports: [8080],
    faults: endless && i < ENDLESS ? { '/localrev': FAULT } : undefined,
  }));
  const sim = await startSim({ drones });
  const bridge = await startBridge();
  const group = () => ({ ok: 0, unknownPassword: 0, unreachable: 0, ours: 0, other: new Map() });
  const stats = { endless: group(), steady: group() };
  try {
    await sleep(1000);
    stats.idle = statusMiB(bridge.child.pid, 'VmRSS');
    const end = Date.now() + SECONDS * 1000;
    await Promise.all(drones.map(async (d, i) => {
      const s = endless && i < ENDLESS ? stats.endless : stats.steady;
      while (Date.now() < end) {
        const a = await bridge.call('poll_drone', { addresses: d.addresses });
        if (a.ok?.kind === 'ok') {
          s.ok++;
          if (a.ok.password_set === null) s.unknownPassword++;
        } else if (a.ok?.kind === 'unreachable') s.unreachable++;
        else if (/ran out of resources/.test(a.error ?? '')) s.ours++;
        else s.other.set(JSON.stringify(a), (s.other.get(JSON.stringify(a)) ?? 0) + 1);
      }
    }));
    stats.peak = statusMiB(bridge.child.pid, 'VmHWM');
    // The bridge says so, once, when a request found no room within its time limit.
    stats.shortage = /ran out of resources/.test(bridge.stderr());
  } finally {
    await bridge.stop();
    await sim.stop();
  }
  return stats;
}

function report(label, st) {
  console.log(`${label}: idle bridge RSS ${st.idle.toFixed(1)} MiB (baseline), peak ${st.peak.toFixed(1)} MiB, ` +
              `${(st.peak - st.idle).toFixed(1)} MiB over the baseline; ` +
              `a request found no room in the budget within its limit: ${st.shortage ? 'yes' : 'no'}`);
  for (const [name, s] of Object.entries(st)) {
    if (typeof s !== 'object' || s.ok + s.unreachable + s.ours + s.other.size === 0) continue;
    console.log(`    ${name} drones: polls ok ${s.ok} (password state unknown in ${s.unknownPassword}), ` +
                `unreachable ${s.unreachable} (goal 0), refused as our own shortage ${s.ours} (goal 0)`);
    for (const [what, n] of s.other) console.log(`        ${n} x ${what}`);
  }
}

const usual = await phase(false);
report(`${ENDLESS + STEADY} drones answering as usual`, usual);
const big = await phase(true);
report(`${ENDLESS} drones answering endlessly, ${STEADY} as usual`, big);
const over = big.peak - big.idle;
console.log(`peak over the idle baseline against the ${BUDGET_MIB} MiB answer budget: ${(over / BUDGET_MIB).toFixed(2)}; ` +
            `peak against the 100 MB goal: ${(big.peak / GOAL_MIB).toFixed(2)}; ` +
            `peak against the usual answers' peak: ${(big.peak / usual.peak).toFixed(2)}`);
const bad = (s) => s.unreachable + s.ours + s.other.size;
process.exitCode = big.peak <= GOAL_MIB && bad(big.endless) + bad(big.steady) + bad(usual.steady) === 0 ? 0 : 1;
