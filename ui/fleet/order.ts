// The order of the fleet's records stays put while the same drones are listed: a drone that
// goes offline or comes back keeps its place, so an operator's place in the table and the
// search does not jump with every change of status. New drones join at the end.

/** `next` in the order of `previous`; records `previous` does not hold follow in their own order. */
export function keepOrder<R extends { uuid: string }>(previous: readonly R[], next: readonly R[]): R[] {
  const place = new Map(previous.map((r, i) => [r.uuid, i]));
  const known = next.filter((r) => place.has(r.uuid)).sort((a, b) => place.get(a.uuid)! - place.get(b.uuid)!);
  const fresh = next.filter((r) => !place.has(r.uuid));
  const out = [...known, ...fresh];
  return out.every((r, i) => r === next[i]) ? (next as R[]) : out;
}
