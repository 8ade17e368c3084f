// Checks a command's answer against the shape the command table declares for its result
// (`vuzi-bridge --commands`, each command's "result"). The end-to-end harness runs every
// answer a suite receives through it.

const got = (v) => {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'a list';
  switch (typeof v) {
    case 'boolean': return 'a boolean';
    case 'number': return 'a number';
    case 'string': return 'a string';
    case 'object': return 'an object';
    default: return 'a value';
  }
};

const expected = (s) => {
  switch (s.type) {
    case 'text': return 'a string';
    case 'number': return 'a number';
    case 'boolean': return 'a boolean';
    case 'null': return 'null';
    case 'any': return 'any value';
    case 'enum': return 'one of ' + s.values.map((v) => JSON.stringify(v)).join(', ');
    case 'list': return 'a list';
    case 'tuple': return `a list of ${s.items.length}`;
    case 'map': case 'object': return 'an object';
    case 'one_of':
      return s.options.map(expected).reduce((all, e, i, list) => (i === 0 ? e : all + (i + 1 === list.length ? ' or ' : ', ') + e), '');
    default: throw new Error(`unknown shape type ${JSON.stringify(s.type)}`);
  }
};

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// {at, reason} for the first departure of `v` from `s`, or null.
function check(s, v, at) {
  const wrong = () => ({ at, reason: `expected ${expected(s)}, got ${got(v)}` });
  switch (s.type) {
    case 'any': return null;
    case 'text': return typeof v === 'string' ? null : wrong();
    case 'number': return typeof v === 'number' ? null : wrong();
    case 'boolean': return typeof v === 'boolean' ? null : wrong();
    case 'null': return v === null ? null : wrong();
    case 'enum': return typeof v === 'string' && s.values.includes(v) ? null : wrong();
    case 'list': case 'tuple': {
      if (!Array.isArray(v)) return wrong();
      if (s.type === 'tuple' && v.length !== s.items.length)
        return { at, reason: `expected ${expected(s)}, got a list of ${v.length}` };
      for (let i = 0; i < v.length; i++) {
        const m = check(s.type === 'list' ? s.item : s.items[i], v[i], `${at}[${i}]`);
        if (m) return m;
      }
      return null;
    }
    case 'map': {
      if (!isObject(v)) return wrong();
      for (const [k, e] of Object.entries(v)) {
        const m = check(s.item, e, `${at}.${k}`);
        if (m) return m;
      }
      return null;
    }
    case 'object': {
      if (!isObject(v)) return wrong();
      for (const member of s.members) {
        const here = `${at}.${member.key}`;
        if (!Object.hasOwn(v, member.key)) {
          if (member.optional) continue;
          return { at: here, reason: 'missing' };
        }
        const m = check(member.shape, v[member.key], here);
        if (m) return m;
      }
      const declared = new Set(s.members.map((m) => m.key));
      for (const k of Object.keys(v)) if (!declared.has(k)) return { at: `${at}.${k}`, reason: 'not expected here' };
      return null;
    }
    case 'one_of': {
      // The choice that got furthest into the value explains the mismatch best.
      let best = null;
      for (const choice of s.options) {
        const m = check(choice, v, at);
        if (!m) return null;
        if (!best || m.at.length > best.at.length) best = m;
      }
      return !best || best.at === at ? wrong() : best;
    }
    default: throw new Error(`unknown shape type ${JSON.stringify(s.type)}`);
  }
}

// Where and how `value` departs from `shape` ("at .drones[0].online: expected a boolean, got
// a string"), or null when it matches.
export function shapeMismatch(shape, value) {
  const m = check(shape, value, '');
  return m && `${m.at === '' ? 'at the top' : 'at ' + m.at}: ${m.reason}`;
}
