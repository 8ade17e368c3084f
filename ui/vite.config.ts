import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { resolve } from "node:path";

// Vite takes a CSS module for free of side effects, so a bare import of one (app/styles.ts) would
// be dropped and its rules would come with whichever page uses them, in the order pages load.
// Keeping those imports keeps every component stylesheet in the first paint, in one order.
const keepStyleImports: Plugin = {
  name: "keep-style-imports",
  enforce: "post",
  transform(code, id) {
    if (/\.module\.css($|\?)/.test(id)) return { code, map: null, moduleSideEffects: "no-treeshake" };
  },
};

export default defineConfig(({ command }) => ({
  plugins: [react(), keepStyleImports],
  // Relative asset paths: the desktop window serves the page from its own scheme,
  // the headless bridge from "/".
  base: "./",
  publicDir: "assets/static",
  // Component stylesheets are CSS modules: their class names are local to the component.
  // The development server keeps them readable; the build gives each a short hash of its
  // stylesheet and name, which keeps the names the first paint's script carries small.
  css: { modules: { generateScopedName: command === "serve" ? "[name]__[local]" : "_[hash:base64:6]" } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2021",
    // Preloading a page's modules is only a hint: a browser without `modulepreload` still loads
    // them when imported, so the first paint carries no script to teach it.
    modulePreload: { polyfill: false },
    // The map library is one large chunk of its own, loaded only when a map is shown.
    chunkSizeWarningLimit: 1200,
    rollupOptions: {
      input: {
        index: resolve(__dirname, "index.html"),
        lab: resolve(__dirname, "lab-ua.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./vitest.setup.ts"],
    include: ["{lib,model,shell,app,account,workspace,fleet,map,ops,config,install,pages,i18n,sample}/**/*.test.{ts,tsx}"],
    // The contract test asks the built backend (VUZI_BRIDGE); CTest runs it on its own.
    exclude: process.env.VUZI_BRIDGE ? ["**/node_modules/**"] : ["**/node_modules/**", "**/*.bridge.test.ts"],
  },
}));
