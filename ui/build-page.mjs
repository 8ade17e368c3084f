// Builds the page into a fresh folder under .dist/ and then points dist/ at it in one rename,
// so a bridge that serves dist/ never sees a half-written or emptied folder. The folder the
// previous dist/ pointed at is kept (a running bridge may still serve it); older ones go.
import { existsSync, lstatSync, mkdirSync, readdirSync, readlinkSync, renameSync, rmSync, symlinkSync } from "node:fs";
import { basename, join } from "node:path";
import { build } from "vite";

const root = new URL(".", import.meta.url).pathname;
const builds = join(root, ".dist");
const dist = join(root, "dist");

mkdirSync(builds, { recursive: true });
const name = `${Date.now().toString(36)}-${process.pid}`;
const out = join(builds, name);
await build({ root, build: { outDir: out, emptyOutDir: true } });
if (!existsSync(join(out, "index.html"))) throw new Error(`the page build left no index.html in ${out}`);

let previous = null;
let stat = null;
try {
  stat = lstatSync(dist);
} catch {
  stat = null;
}
if (stat?.isSymbolicLink()) previous = basename(readlinkSync(dist));
// An older checkout built straight into dist/: that real folder makes way once.
else if (stat) rmSync(dist, { recursive: true, force: true });

const link = join(root, `dist.${process.pid}.tmp`);
rmSync(link, { force: true });
symlinkSync(join(".dist", name), link);
renameSync(link, dist);

for (const e of readdirSync(builds, { withFileTypes: true })) {
  if (e.isDirectory() && e.name !== name && e.name !== previous) rmSync(join(builds, e.name), { recursive: true, force: true });
}
