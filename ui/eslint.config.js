// The page's lint: TypeScript's recommended rules, the rules of hooks, and the direction of
// imports between the page's folders. A folder imports only from the folders below it in
// LAYERS; folders on one line do not import each other.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import importX from "eslint-plugin-import-x";
import globals from "globals";

const LAYERS = [
  ["app", "sample"],
  ["install", "pages"],
  ["map", "ops", "config"],
  ["fleet"],
  ["account"],
  ["workspace"],
  ["shell"],
  ["model"],
  ["i18n"],
  ["lib"],
];

const zonesOf = (layers) =>
  layers.flatMap((line, i) =>
    line.flatMap((dir) => {
      const higher = [...layers.slice(0, i).flat(), ...line.filter((d) => d !== dir)];
      if (!higher.length) return [];
      return [{ target: `./${dir}`, from: higher.map((d) => `./${d}`), message: `${dir}/ may not import ${higher.join(", ")}: see the layers in README.md` }];
    }),
  );
const zones = zonesOf(LAYERS);
// Tests may start the sample backend, as main.tsx does, to run a view on the sample data.
const testZones = zonesOf(LAYERS.map((line) => line.filter((d) => d !== "sample")));

export default tseslint.config(
  { ignores: ["dist/", ".dist/", "node_modules/", "tests/", ".bench-bare/", ".bench-bare-dist/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      "import-x/resolver-next": [importX.createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".css"] })],
    },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "import-x/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones }],
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
  {
    files: ["**/*.test.{ts,tsx}"],
    rules: { "import-x/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones: testZones }] },
  },
  // The build and the config files run in Node.
  { files: ["*.{js,mjs}", "*.config.ts"], languageOptions: { globals: globals.node } },
  // The page's own classic scripts, served as they are.
  { files: ["assets/static/*.js"], languageOptions: { globals: globals.browser, sourceType: "script" } },
);
