import "@testing-library/jest-dom/vitest";
import { loadLang } from "./i18n";

// Tests switch languages at once, as the page does once a language is in.
await loadLang("UA");
