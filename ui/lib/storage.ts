import { useCallback, useState } from "react";

// Everything the page remembers lives in local storage under these names.
export const KEY_PREFIX = "norvale-link.";
export const UI_PREFIX = "norvale-link.ui.";

function local(): Storage | null {
  try {
    return typeof window !== "undefined" ? window.localStorage : null;
  } catch {
    return null; // storage refused (privacy mode, sandboxed frame)
  }
}

export function readRaw(key: string): string | null {
  try {
    return local()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a value; a full or refused storage is ignored, the page keeps working. */
export function writeRaw(key: string, value: string | null): void {
  try {
    const s = local();
    if (!s) return;
    if (value === null) s.removeItem(key);
    else s.setItem(key, value);
  } catch {
    /* ignored on purpose */
  }
}

/** A stored choice: anything outside `allowed` reads as the default. */
export function readChoice<T extends string>(key: string, allowed: readonly T[], fallback: T): T {
  const v = readRaw(key);
  return v !== null && (allowed as readonly string[]).includes(v) ? (v as T) : fallback;
}

/** Page state under "norvale-link.ui.": JSON of the default's type, else the default. */
export function readUiState<T>(name: string, fallback: T): T {
  const raw = readRaw(UI_PREFIX + name);
  if (raw === null) return fallback;
  try {
    const v: unknown = JSON.parse(raw);
    if (!sameKind(v, fallback)) return fallback;
    return v as T;
  } catch {
    return fallback;
  }
}

export function writeUiState<T>(name: string, value: T): void {
  writeRaw(UI_PREFIX + name, JSON.stringify(value));
}

function sameKind(v: unknown, fallback: unknown): boolean {
  if (fallback === null || fallback === undefined) return true;
  if (Array.isArray(fallback)) return Array.isArray(v);
  return typeof v === typeof fallback && (typeof v !== "object" || (v !== null && !Array.isArray(v)));
}

/** Stored page state as a React state pair: read at first use, written on every change. */
export function useUiState<T>(name: string, fallback: T): [T, (v: T) => void] {
  const [value, setValue] = useState<T>(() => readUiState(name, fallback));
  const set = useCallback(
    (v: T) => {
      setValue(v);
      writeUiState(name, v);
    },
    [name],
  );
  return [value, set];
}
