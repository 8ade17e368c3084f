import { createStore, useStore } from "../shell/store";
import { readChoice, writeRaw } from "../shell/storage";
import { EN } from "./en";
import type { TextKey } from "./keys";
import { UA } from "./uk";

export type { TextKey } from "./keys";
export type Lang = "EN" | "UA";
export const LANGS: readonly Lang[] = ["EN", "UA"];
export const LANG_KEY = "norvale-link.lang";
export type Vars = Record<string, string | number>;
export type Table = Partial<Record<TextKey, string>>;

export const TABLES: Record<Lang, Table> = { EN, UA };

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

export function setLang(lang: Lang) {
  writeRaw(LANG_KEY, lang);
  langStore.set(lang);
}

export function t(key: TextKey, vars?: Vars): string {
  return lookup(langStore.get(), key, vars);
}

export type T = (key: TextKey, vars?: Vars) => string;

/** Re-renders the caller on a language change. */
export function useT(): T {
  const lang = useStore(langStore);
  return (key, vars) => lookup(lang, key, vars);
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
