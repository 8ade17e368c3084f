// The answer checker of the end-to-end harness on its own: no bridge, no namespace.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { shapeMismatch } from './lib/shape.mjs';

const text = { type: 'text' };
const number = { type: 'number' };
const boolean = { type: 'boolean' };
const nul = { type: 'null' };
const list = (item) => ({ type: 'list', item });
const oneOf = (...options) => ({ type: 'one_of', options });
const texts = (...values) => ({ type: 'enum', values });
const object = (...members) => ({ type: 'object', members });
const member = (key, shape, optional = false) => ({ key, shape, optional });

const route = object(member('address', text), member('reachable', boolean));
const drone = object(member('hkey', text), member('routes', list(route)), member('seen', oneOf(number, nul)), member('note', text, true));

test('the checker says where an answer departs from its shape', () => {
  const cases = [
    ['exact object', drone, { hkey: 'a', routes: [], seen: 3 }, null],
    ['optional member given', drone, { hkey: 'a', routes: [], seen: null, note: 'x' }, null],
    ['missing member', drone, { hkey: 'a', routes: [] }, 'at .seen: missing'],
    ['extra member', drone, { hkey: 'a', routes: [], seen: 1, bssid: 'x' }, 'at .bssid: not expected here'],
    ['wrong type', drone, { hkey: 7, routes: [], seen: 1 }, 'at .hkey: expected a string, got a number'],
    ['null where not allowed', drone, { hkey: null, routes: [], seen: 1 }, 'at .hkey: expected a string, got null'],
    ['optional member null', drone, { hkey: 'a', routes: [], seen: 1, note: null }, 'at .note: expected a string, got null'],
    ['nullable given another type', drone, { hkey: 'a', routes: [], seen: '3' }, 'at .seen: expected a number or null, got a string'],
    ['nested arrays', drone, { hkey: 'a', routes: [{ address: 'x', reachable: true }, { address: 'y', reachable: 1 }], seen: 1 },
      'at .routes[1].reachable: expected a boolean, got a number'],
    ['list of lists', list(list(number)), [[1, 2], [3, '4']], 'at [1][1]: expected a number, got a string'],
    ['list given an object', list(number), {}, 'at the top: expected a list, got an object'],
    ['not an object', drone, [], 'at the top: expected an object, got a list'],
    ['enum', texts('wifi', 'ethernet'), 'wifi', null],
    ['enum outside', texts('wifi', 'ethernet'), 'lte', 'at the top: expected one of "wifi", "ethernet", got a string'],
    ['tuple', { type: 'tuple', items: [number, text] }, [1, 'a'], null],
    ['tuple too short', { type: 'tuple', items: [number, text] }, [1], 'at the top: expected a list of 2, got a list of 1'],
    ['map', { type: 'map', item: text }, { a: '1', b: '2' }, null],
    ['map value', { type: 'map', item: text }, { a: '1', b: 2 }, 'at .b: expected a string, got a number'],
    ['any', object(member('value', { type: 'any' })), { value: [1, { x: null }] }, null],
    ['any still needs the member', object(member('value', { type: 'any' })), {}, 'at .value: missing'],
    ['one of: the closer choice explains',
      oneOf(object(member('kind', texts('ok')), member('n', number)), object(member('kind', texts('failed')), member('detail', text))),
      { kind: 'failed', detail: false }, 'at .detail: expected a string, got a boolean'],
    ['one of: the other choice matches',
      oneOf(object(member('kind', texts('ok'))), object(member('kind', texts('failed')), member('detail', text))), { kind: 'ok' }, null],
    ['one of: nothing close', oneOf(text, boolean), 3, 'at the top: expected a string or a boolean, got a number'],
    ['an inherited key is not a member', object(member('toString', text)), {}, 'at .toString: missing'],
  ];
  for (const [name, shape, value, want] of cases) assert.equal(shapeMismatch(shape, value), want, name);
});

test('a shape of an unknown type is refused, not passed', () => {
  assert.throws(() => shapeMismatch({ type: 'date' }, '2026-01-01'), /unknown shape type "date"/);
});
