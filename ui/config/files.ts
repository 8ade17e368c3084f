// Settings files an operator brings: a JSON object of key → text, a YAML mapping (flat, or one
// level of groups), the drone's own settings-file format, and ".kestrum" files, which are taken
// by name only. Only settings the editor knows become values; the rest are listed and left out.

import { parse as parseYaml } from "yaml";
import type { TextKey } from "../i18n";
import { EDITOR_FIELDS, editorField, isEditorKey } from "../model/settings";
import { isHeldBack, validValue, type Settings } from "./values";

export const EDITOR_FILE_TYPES: readonly string[] = [".json", ".yaml", ".yml", ".cfg", ".kestrum"];
export const SHARE_FILE_TYPES: readonly string[] = [".json", ".yaml", ".yml", ".cfg"];

/** Files larger than this are not settings files. */
export const MAX_FILE_BYTES = 1 << 20;

/** The name's extension in lower case, with its dot; empty when it has none. */
export function extensionOf(name: string): string {
  const base = name.slice(name.lastIndexOf("/") + 1);
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(dot).toLowerCase() : "";
}

export const accepts = (types: readonly string[], name: string) => types.includes(extensionOf(name));

/** The name without its extension, for naming a configuration after its file. */
export function baseName(name: string): string {
  const base = name.slice(name.lastIndexOf("/") + 1);
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(0, dot) : base;
}

/** Why a file gave no values: a text key and its placeholders. */
export interface FileProblem {
  key: TextKey;
  vars?: Record<string, string>;
}

export type FileValues =
  | {
      ok: true;
      /** Values of settings the editor knows, as the drone writes them. */
      values: Settings;
      /** Keys no drone of the fleet is known to have: left out. */
      unknown: string[];
      /** Keys that stay on each drone: left out. */
      held: string[];
      /** Taken by name only: the file's contents are not read. */
      nameOnly: boolean;
    }
  | { ok: false; problem: FileProblem };

const fail = (key: TextKey, vars?: Record<string, string>): FileValues => ({ ok: false, problem: vars ? { key, vars } : { key } });

/** A settings file in the drone's own format: name=value lines, "#" comments, one pair of quotes removed, the last line of a name wins. */
export function readDroneFile(text: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const raw of text.split("\n")) {
    const line = (raw.endsWith("\r") ? raw.slice(0, -1) : raw).trim();
    if (!line || line.startsWith("#")) continue;
    const at = line.indexOf("=");
    if (at < 0) continue;
    let value = line.slice(at + 1).trim();
    if (value.startsWith('"') && value.length > 1 && value.endsWith('"')) value = value.slice(1, -1);
    out.set(line.slice(0, at).trim(), value);
  }
  return out;
}

type Scalar = string | number | boolean;
const isScalar = (v: unknown): v is Scalar => typeof v === "string" || typeof v === "number" || typeof v === "boolean";
const isMapping = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** Flattens one level of groups ("camera": {"profile": …} → "camera.profile"). */
function flatten(doc: Record<string, unknown>, nested: boolean): Map<string, unknown> | FileValues {
  const out = new Map<string, unknown>();
  for (const [k, v] of Object.entries(doc)) {
    if (nested && isMapping(v)) {
      for (const [k2, v2] of Object.entries(v)) {
        if (isMapping(v2)) return fail("cfgFileTooDeep", { key: `${k}.${k2}` });
        out.set(`${k}.${k2}`, v2);
      }
    } else {
      out.set(k, v);
    }
  }
  return out;
}

const ON = new Set(["1", "true", "on", "yes"]);
const OFF = new Set(["0", "false", "off", "no"]);

/** A value as the drone writes it; on/off settings take the usual spellings of yes and no. */
function asText(key: string, v: unknown): string | null {
  if (v === null || v === undefined) return "";
  if (!isScalar(v)) return null;
  const f = editorField(key);
  if (f?.control.type === "onoff") {
    const s = String(v).trim().toLowerCase();
    if (ON.has(s)) return "1";
    if (OFF.has(s)) return "0";
    return null;
  }
  if (typeof v === "boolean") return v ? "1" : "0";
  return String(v);
}

/** Sorts read entries into values, unknown keys and held-back keys; a value the drone cannot take fails the file. */
export function sortEntries(entries: Map<string, unknown>, known: (key: string) => boolean = isEditorKey): FileValues {
  const pairs: [string, string][] = [];
  const unknown: string[] = [];
  const held: string[] = [];
  for (const [key, raw] of entries) {
    if (isHeldBack(key)) {
      held.push(key);
      continue;
    }
    const f = editorField(key);
    if (!f && !known(key)) {
      unknown.push(key);
      continue;
    }
    const text = asText(key, raw);
    if (text === null || (f && !validValue(f, text))) return fail("cfgFileBadValue", { key, value: isScalar(raw) ? String(raw) : "…" });
    pairs.push([key, text]);
  }
  if (!pairs.length && !unknown.length && !held.length) return fail("cfgFileEmpty");
  return { ok: true, values: Object.fromEntries(pairs), unknown, held, nameOnly: false };
}

const firstLine = (e: unknown) => (e instanceof Error ? e.message : String(e)).split("\n")[0].trim();

/** The values of a settings file's text, by the file's extension. */
export function parseSettingsText(name: string, text: string, known?: (key: string) => boolean): FileValues {
  switch (extensionOf(name)) {
    case ".kestrum":
      return { ok: true, values: {}, unknown: [], held: [], nameOnly: true };
    case ".cfg":
      return sortEntries(readDroneFile(text), known);
    case ".json": {
      let doc: unknown;
      try {
        doc = JSON.parse(text);
      } catch (e) {
        return fail("cfgFileBadJson", { error: firstLine(e) });
      }
      if (!isMapping(doc)) return fail("cfgFileNotMapping");
      const flat = flatten(doc, false);
      return flat instanceof Map ? sortEntries(flat, known) : flat;
    }
    case ".yaml":
    case ".yml": {
      let doc: unknown;
      try {
        // Every scalar stays text, as written: "3.0" keeps its ".0", "on" stays a word.
        doc = parseYaml(text, { schema: "failsafe", uniqueKeys: true });
      } catch (e) {
        return fail("cfgFileBadYaml", { error: firstLine(e) });
      }
      if (doc === null || doc === undefined || doc === "") return fail("cfgFileEmpty");
      if (!isMapping(doc)) return fail("cfgFileNotMapping");
      const flat = flatten(doc, true);
      return flat instanceof Map ? sortEntries(flat, known) : flat;
    }
    default:
      return fail("cfgFileWrongType", { name });
  }
}

/** Reads a chosen file: at most MAX_FILE_BYTES of UTF-8 text (".kestrum" by name only). */
export async function readSettingsFile(file: Pick<File, "name" | "size" | "arrayBuffer">, known?: (key: string) => boolean): Promise<FileValues> {
  if (extensionOf(file.name) === ".kestrum") return parseSettingsText(file.name, "");
  if (file.size > MAX_FILE_BYTES) return fail("cfgFileTooLarge");
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(await file.arrayBuffer());
  } catch {
    return fail("cfgFileNotText");
  }
  return parseSettingsText(file.name, text.replace(/^\uFEFF/, ""), known);
}

/** A configuration as a ".json" file: an object of key → text, the editor's settings first. */
export function exportJson(settings: Readonly<Settings>): string {
  const has = (k: string) => Object.prototype.hasOwnProperty.call(settings, k);
  const first = EDITOR_FIELDS.map((f) => f.key).filter(has);
  const rest = Object.keys(settings).filter((k) => !editorField(k) && !isHeldBack(k)).sort();
  return JSON.stringify(Object.fromEntries([...first, ...rest].map((k) => [k, settings[k]])), null, 2) + "\n";
}

/** A file name for a configuration: its name with characters file systems refuse made "-". */
// eslint-disable-next-line no-control-regex -- control characters are among those refused
export const exportName = (name: string) => (name.trim().replace(/[\\/:*?"<>|\u0000-\u001f]+/g, "-") || "configuration") + ".json";
