import { createStore, useStore } from "../lib/store";
import { readChoice, writeRaw } from "../lib/storage";
import { EN, type TextKey } from "./en";

export type { TextKey } from "./en";
export type Lang = "EN" | "UA";
export const LANGS: readonly Lang[] = ["EN", "UA"];
export const LANG_KEY = "norvale-link.lang";
export type Table = Partial<Record<TextKey, string>>;

// English is always in; another language's texts come in a file of their own, fetched before
// the page shows in it (until then a lookup gives the English text).
export const TABLES: Record<Lang, Table> = { EN, UA: {} };
const LOADERS: Record<Exclude<Lang, "EN">, () => Promise<Table>> = { UA: () => import("./uk").then((m) => m.UA) };
const loaded = new Set<Lang>(["EN"]);
let loading: Partial<Record<Lang, Promise<void>>> = {};

/** Fetches a language's texts once; resolves at once for one already in. */
export function loadLang(lang: Lang): Promise<void> {
  if (loaded.has(lang)) return Promise.resolve();
  return (loading[lang] ??= LOADERS[lang as Exclude<Lang, "EN">]().then(
    (table) => {
      TABLES[lang] = table;
      loaded.add(lang);
    },
    (e) => {
      loading = { ...loading, [lang]: undefined };
      throw e;
    },
  ));
}

/** Every key, in table order. */
export const TEXT_KEYS = Object.keys(EN) as TextKey[];

type Names<S extends string> = S extends `${string}{${infer P}}${infer Rest}` ? P | Names<Rest> : never;
/** The placeholder names of a key's English text. */
export type PlaceholderOf<K extends TextKey> = Names<(typeof EN)[K]>;
export type Vars = Record<string, string | number>;
/**
 * Values for every placeholder of the key; keys without placeholders take none. A key known
 * only as "some text key" may take any values.
 */
export type VarsArg<K extends TextKey> = [PlaceholderOf<K>] extends [never]
  ? []
  : TextKey extends K
    ? [vars?: Vars]
    : [vars: Record<PlaceholderOf<K>, string | number>];

/** Each given placeholder is replaced once: its first occurrence only. */
export function fill(text: string, vars?: Vars): string {
  if (!vars) return text;
  let out = text;
  for (const [name, value] of Object.entries(vars)) out = out.replace(`{${name}}`, () => String(value));
  return out;
}

/** The language's text, else the English one. */
export function lookup(lang: Lang, key: TextKey, vars?: Vars, tables: Record<Lang, Table> = TABLES): string {
  const text = tables[lang][key] || tables.EN[key] || key;
  return fill(text, vars);
}

export function isTextKey(s: string): s is TextKey {
  return Object.prototype.hasOwnProperty.call(EN, s);
}

export const langStore = createStore<Lang>(readChoice(LANG_KEY, LANGS, "EN"));

/** Switches the page's language: at once when its texts are in, else once they are. */
export function setLang(lang: Lang): Promise<void> {
  if (!loaded.has(lang)) return loadLang(lang).then(() => setLang(lang));
  writeRaw(LANG_KEY, lang);
  langStore.set(lang);
  return Promise.resolve();
}

/** A text lookup whose placeholders are checked against the English text. */
export type T = <K extends TextKey>(key: K, ...vars: VarsArg<K>) => string;

const bound =
  (lang: () => Lang): T =>
  (key, ...vars) =>
    lookup(lang(), key, vars[0] as Vars | undefined);

export const t: T = bound(() => langStore.get());

/** Re-renders the caller on a language change. */
export function useT(): T {
  const lang = useStore(langStore);
  return bound(() => lang);
}

export function useLang(): Lang {
  return useStore(langStore);
}

/** Keeps the root's language attribute in step ("en" or "uk"). */
export function startLangSync(doc: Document = document): () => void {
  const apply = () => doc.documentElement.setAttribute("lang", langStore.get() === "UA" ? "uk" : "en");
  apply();
  return langStore.subscribe(apply);
}
