// Settings values as configurations hold them: the keys that stay on each drone, comparing two
// sets, the equal saved configuration, the climb and descent tables, and the editor's rules.

import { EDITOR_FIELDS, defaultValues, type EditorField, type GroupId } from "../model/settings";

export type Settings = Record<string, string>;

/** Keys that identify one drone: never kept in a configuration, compared or written from one. */
export const HELD_BACK: readonly string[] = [
  "manage.hash",
  "manage.serial",
  "manage.uuid",
  "vision_gps.start_latitude",
  "vision_gps.start_longitude",
];

/** Held back: one of the names, or one of them followed by "." and more. */
export const isHeldBack = (key: string) => HELD_BACK.some((h) => key === h || key.startsWith(h + "."));

/** The settings without the held-back keys. */
export function filterSettings(values: Readonly<Settings>): Settings {
  return Object.fromEntries(Object.entries(values).filter(([k]) => !isHeldBack(k)));
}

/** The held-back keys present, in the order given. */
export const heldBackKeys = (values: Readonly<Settings>) => Object.keys(values).filter(isHeldBack);

/** Exactly the same keys with the same values, held-back keys left out on both sides. */
export function sameSettings(a: Readonly<Settings>, b: Readonly<Settings>): boolean {
  const fa = filterSettings(a);
  const fb = filterSettings(b);
  const ka = Object.keys(fa);
  if (ka.length !== Object.keys(fb).length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(fb, k) && fb[k] === fa[k]);
}

/** The first configuration whose settings equal the values (a configuration without settings reads as the defaults). */
export function equalConfig<C extends { id: string }>(configs: readonly C[], settingsOf: (id: string) => Settings | undefined, values: Readonly<Settings>): C | null {
  for (const c of configs) if (sameSettings(settingsOf(c.id) ?? defaultValues(), values)) return c;
  return null;
}

// ---------------------------------------------------------------- tables

export type TableRow = [string, string];

/** "0:1.2, 3:2.0" → [["0", "1.2"], ["3", "2.0"]]; a pair without ":" has an empty second cell. */
export function parseTable(text: string): TableRow[] {
  if (!text.trim()) return [];
  return text.split(",").map((part) => {
    const p = part.trim();
    const at = p.indexOf(":");
    return at < 0 ? [p, ""] : [p.slice(0, at).trim(), p.slice(at + 1).trim()];
  });
}

export const formatTable = (rows: readonly TableRow[]) => rows.map(([a, b]) => `${a}:${b}`).join(", ");

/** The whole text again after one cell changed; rows are never added or removed (a typed "," or ":" is dropped). */
export function setTableCell(text: string, row: number, col: 0 | 1, value: string): string {
  const rows = parseTable(text);
  if (row < 0 || row >= rows.length) return text;
  const cell = value.replace(/[,:]/g, "").trim();
  const next = rows.map((r, i): TableRow => (i === row ? (col === 0 ? [cell, r[1]] : [r[0], cell]) : r));
  return formatTable(next);
}

// ---------------------------------------------------------------- editor rules

/** A decimal number as a drone reads one: optional sign, digits, optional fraction. */
export const isNumberText = (s: string) => /^[+-]?(\d+(\.\d*)?|\.\d+)$/.test(s.trim());

/** Whether a field's value is one the drone can take. */
export function validValue(f: EditorField, value: string): boolean {
  switch (f.control.type) {
    case "number":
      return isNumberText(value);
    case "table": {
      const rows = parseTable(value);
      return rows.length > 0 && rows.every(([a, b]) => isNumberText(a) && isNumberText(b));
    }
    default:
      return true;
  }
}

/** Editor fields whose value in the form is not one the drone can take. */
export const invalidFields = (form: Readonly<Settings>) => EDITOR_FIELDS.filter((f) => !validValue(f, form[f.key] ?? f.default));

/** How many fields of a group differ from their defaults. */
export function changedInGroup(group: GroupId, form: Readonly<Settings>): number {
  return EDITOR_FIELDS.filter((f) => f.group === group && (form[f.key] ?? f.default) !== f.default).length;
}

/** Whether the form differs from a source's values on any field the editor shows. */
export function differsOnEditorKeys(form: Readonly<Settings>, source: Readonly<Settings>): boolean {
  return EDITOR_FIELDS.some((f) => (form[f.key] ?? f.default) !== (source[f.key] ?? f.default));
}

/** A source as the editor names it: the defaults, a drone (by uuid), a saved configuration (by id) or a file. */
export type SourceRef = "default" | `drone:${string}` | `config:${string}` | `file:${string}`;

export interface LoadButton {
  label: "resetValues" | "reloadValues" | "loadValues";
  enabled: boolean;
}

/**
 * The button that loads the chosen source into the form: "Reset to the defaults" for the
 * defaults, "Load again" for the source loaded last, else "Load settings from here". It is
 * enabled when the form differs from the source's values or the source is not the one loaded.
 */
export function loadButton(chosen: SourceRef, loaded: SourceRef | null, form: Readonly<Settings>, sourceValues: Readonly<Settings>): LoadButton {
  const label = chosen === "default" ? "resetValues" : loaded === chosen ? "reloadValues" : "loadValues";
  return { label, enabled: loaded !== chosen || differsOnEditorKeys(form, sourceValues) };
}

/** Values loaded into the form: the defaults with the source's own (held-back keys left out) laid over them. */
export const formFrom = (values: Readonly<Settings> | null) => ({ ...defaultValues(), ...filterSettings(values ?? {}) });

/** "local-" and the name in lower case, every run of non-word characters made "-". */
export const localId = (name: string) => "local-" + name.toLowerCase().replace(/\W+/g, "-");
