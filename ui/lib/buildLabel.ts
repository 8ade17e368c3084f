// How a build's raw name reads in the page: its cleaned label and its version.

const STAMPED = /^[A-Z][a-z]{2} \d{1,2} \d{4} \d{2}:\d{2}:\d{2} (.*)$/s;
const DATED = /^\d{4}-\d{2}-\d{2}(?:-| +)(.*)$/s;

/** The label of a raw build name: a trailing [tag], else the name after a leading date stamp. */
export function buildLabel(raw: string): string {
  const name = raw.trim();
  const tag = /\[([^\]]*)\]$/.exec(name);
  if (tag) return tag[1].trim();
  const stamped = STAMPED.exec(name);
  if (stamped) return stamped[1];
  const dated = DATED.exec(name);
  if (dated) return dated[1];
  return name;
}

/** The trailing version of a raw name (" v1.2.3" or " 1.2"), else the whole name. */
export function buildVersion(raw: string): string {
  const m = / (v?\d[\d.]*)$/.exec(raw);
  return m ? m[1] : raw;
}
