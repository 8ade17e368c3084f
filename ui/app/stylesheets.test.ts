import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

// A class name a component reads from its CSS module but the module does not define is
// `undefined` at run time: the element silently loses its style. Every name read as
// `alias.name` or `alias["name"]` must be a local class of the module imported as `alias`.
const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const FOLDERS = ["shell", "app", "account", "install", "ops", "config", "pages", "map", "fleet"];

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? sources(join(dir, e.name)) : e.name.endsWith(".tsx") && !e.name.includes(".test.") ? [join(dir, e.name)] : [],
  );
}

/** The class names a module defines as its own (not inside `:global(...)`). */
function localClasses(css: string): Set<string> {
  const names = new Set<string>();
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "").replace(/:global\([^)]*\)/g, "");
  for (const rule of text.matchAll(/([^{};]+)\{/g)) {
    if (rule[1].trim().startsWith("@")) continue;
    for (const c of rule[1].matchAll(/\.([a-zA-Z_][\w-]*)/g)) names.add(c[1]);
  }
  return names;
}

describe("component stylesheets", () => {
  it("reads the local classes of a module, not the page-wide ones", () => {
    const names = localClasses(".a :global(.b) > .c-d { x: 1 }\n@media (max-width: 9px) { .e:not(.f) { y: 2 } }\n/* .g */");
    expect([...names].sort()).toEqual(["a", "c-d", "e", "f"]);
  });

  it("defines every class name a component reads from it", () => {
    const missing: string[] = [];
    for (const file of FOLDERS.flatMap((f) => sources(join(root, f)))) {
      const src = readFileSync(file, "utf8");
      for (const [, alias, path] of src.matchAll(/import\s+(\w+)\s+from\s+"([^"]+\.module\.css)"/g)) {
        const defined = localClasses(readFileSync(resolve(dirname(file), path), "utf8"));
        for (const use of src.matchAll(new RegExp(`\\b${alias}(?:\\.(\\w+)|\\["([^"\`$]+)"\\])`, "g"))) {
          const name = use[1] ?? use[2];
          if (!defined.has(name)) missing.push(`${file.slice(root.length + 1)}: ${alias}.${name}`);
        }
      }
    }
    expect(missing).toEqual([]);
  });
});
