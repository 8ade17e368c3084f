// Checks and scores of the account forms.

import type { TextKey } from "../i18n";
import { ServiceError, OFFLINE } from "../workspace/client";

/** text-at-text-dot-two-or-more, without spaces. */
export const EMAIL_FORM = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/;

/** The e-mail field's error, or none. */
export function emailError(email: string): TextKey | null {
  const v = email.trim();
  if (!v) return "errEmailRequired";
  if (!EMAIL_FORM.test(v)) return "errEmailInvalid";
  return null;
}

/** Password strength from 0 (too short) to 4 (strong). */
export function strength(pw: string): 0 | 1 | 2 | 3 | 4 {
  if (pw.length < 8) return 0;
  let s = 1;
  if (/[a-z]/.test(pw) && /[A-Z]/.test(pw)) s++;
  if (/\d/.test(pw)) s++;
  if (/[^A-Za-z0-9]/.test(pw)) s++;
  if (pw.length >= 14 && s < 4) s++;
  return Math.min(4, s) as 0 | 1 | 2 | 3 | 4;
}

export const STRENGTH_LEVELS: readonly { key: TextKey; color: string }[] = [
  { key: "pwTooShort", color: "#e8ebf0" },
  { key: "pwWeak", color: "#dc2626" },
  { key: "pwFair", color: "#f59e0b" },
  { key: "pwGood", color: "#2563eb" },
  { key: "pwStrong", color: "#16a34a" },
];

const ACCOUNT_CODES = new Set<TextKey>([
  "emailExists",
  "emailInvalid",
  "codeFormat",
  "codeWrong",
  "codeExpired",
  "tooManyAttempts",
  "tooSoon",
  "passwordWeak",
  "mailFailed",
  "badCredentials",
  "locked",
  "tooManyRequests",
]);

/** The text key of a failed account request: its service code where the page knows it. */
export function accountErrorKey(e: unknown): TextKey {
  if (e instanceof ServiceError) {
    if (e.message === OFFLINE) return "offline";
    const code = (e.code ?? e.message) as TextKey;
    if (ACCOUNT_CODES.has(code)) return code;
    if (ACCOUNT_CODES.has(e.message as TextKey)) return e.message as TextKey;
    return "errGeneric";
  }
  if (e instanceof Error && ACCOUNT_CODES.has(e.message as TextKey)) return e.message as TextKey;
  return "errGeneric";
}

/** The six code boxes after pasting text into box `at`: digits fill from the first box. */
export function pasteCode(text: string): { digits: string[]; focus: number } {
  const got = (text.match(/\d/g) ?? []).slice(0, 6);
  const digits = Array.from({ length: 6 }, (_, i) => got[i] ?? "");
  return { digits, focus: Math.min(5, got.length) };
}

/**
 * A field's error after an edit: none appears before the form is sent, and one that is shown
 * follows the field, so it goes as soon as the value is right.
 */
export function followError<K extends string>(shown: Partial<Record<K, TextKey | null>>, now: Partial<Record<K, TextKey | null>>): Partial<Record<K, TextKey | null>> {
  const out: Partial<Record<K, TextKey | null>> = {};
  for (const k of Object.keys(shown) as K[]) out[k] = shown[k] ? (now[k] ?? null) : shown[k];
  return out;
}
