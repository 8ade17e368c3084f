// list_drones through the headless bridge against the largest swarm the lab makes
// (scripts/lab.sh --swarm 2000: one simulator, every drone its own neighbour on one /21
// link): every drone of it is listed, and can be read.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBridge } from './lib/harness.mjs';

const count = Number(process.env.LAB_SWARM);
if (!count) throw new Error('run inside a lab with a swarm: scripts/lab.sh run --swarm N -- node --test ...');

const bridge = await startBridge();
after(() => bridge.stop());

// Swarm drones are on 10.80.0.0/21 from .10 upwards, with keys 5a000…0001 onwards.
const swarmOf = (answer) => answer.drones.filter((d) => d.hkey.startsWith('5a') && d.routes.some((r) => r.address.startsWith('10.80.')));

// The kernel's neighbour table is the machine's: where the lab could not make room in it
// (a container that may not change it), a full swarm cannot all be reached, whatever the app.
const neighbours = Number(process.env.LAB_NEIGHBOURS ?? 0);
const room = neighbours >= count + 256 ? false : `the machine's neighbour table holds ${neighbours} entries, too few for ${count} drones`;

test('every drone of the swarm is listed', { skip: room }, async () => {
  // A sweep answers by its own deadline and hands the identities that come later to the
  // next call; on a busy machine that takes a few calls. Drones that cannot be reached are
  // never listed, however long the calls go on: the bound only ends the test.
  const end = Date.now() + 120_000;
  let listed = [];
  const counts = [];
  while (listed.length < count && Date.now() < end) {
    listed = swarmOf(await bridge.ok('list_drones', { extraCidrs: [] }));
    counts.push(listed.length);
  }
  assert.equal(listed.length, count, `swarm drones listed per call: ${counts.join(', ')}`);
  assert.equal(new Set(listed.map((d) => d.hkey)).size, count);
  // The last addresses of the swarm (found last, or never when the desktop cannot keep
  // them all as neighbours) answer a poll as well.
  const last = listed.map((d) => d.routes[0].address).sort((a, b) => a.localeCompare(b, 'en', { numeric: true })).slice(-3);
  for (const address of last) {
    const poll = await bridge.ok('poll_drone', { addresses: [address] });
    assert.equal(poll.kind, 'ok', `${address}: ${JSON.stringify(poll)}`);
  }
});
