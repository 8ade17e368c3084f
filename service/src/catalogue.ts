import { readFileSync, statSync } from "node:fs";
import type { Build } from "./api.js";

interface CatalogueEntry {
  name: string;
  module?: string;
  released?: string | null;
  updated?: string | null;
  notes?: string;
  /** Where a drone downloads the pack from. */
  url?: string;
}

export interface CatalogueBuild extends Build {
  url: string | null;
}

/**
 * The build list, read from a JSON file the operator edits. The file is read
 * again whenever it changes, so a new build shows without a restart; a file
 * that does not parse keeps the last good list (and is reported once).
 */
export class Catalogue {
  private builds: CatalogueBuild[] = [];
  private stamp = "";

  constructor(private readonly path: string | null, private readonly log: (line: string) => void) {
    this.refresh();
  }

  list(): CatalogueBuild[] {
    this.refresh();
    return this.builds;
  }

  find(name: string): CatalogueBuild | undefined {
    return this.list().find((b) => b.name === name);
  }

  private refresh(): void {
    if (!this.path) return;
    let stamp: string;
    try {
      const st = statSync(this.path);
      stamp = `${st.mtimeMs}:${st.size}`;
    } catch {
      stamp = "missing";
    }
    if (stamp === this.stamp) return;
    this.stamp = stamp;
    if (stamp === "missing") {
      this.log(`catalogue: ${this.path} not found; the build list is empty`);
      this.builds = [];
      return;
    }
    try {
      this.builds = parseCatalogue(JSON.parse(readFileSync(this.path, "utf8")));
      this.log(`catalogue: ${this.builds.length} builds from ${this.path}`);
    } catch (e) {
      this.log(`catalogue: ${this.path} ignored, keeping the previous list: ${(e as Error).message}`);
    }
  }
}

function isoDate(v: unknown, what: string): string | null {
  if (v === undefined || v === null || v === "") return null;
  if (typeof v !== "string" || Number.isNaN(Date.parse(v))) throw new Error(`${what}: not a date`);
  return new Date(Date.parse(v)).toISOString();
}

/** Checks the file's entries and orders them newest release first (undated last), keeping file order on ties. */
export function parseCatalogue(doc: unknown): CatalogueBuild[] {
  const entries = Array.isArray(doc) ? doc : (doc as { builds?: unknown })?.builds;
  if (!Array.isArray(entries)) throw new Error("expected a list of builds or {\"builds\": [...]}");
  const out = entries.map((e: CatalogueEntry, i): CatalogueBuild => {
    if (typeof e !== "object" || e === null || typeof e.name !== "string" || e.name.trim() === "") {
      throw new Error(`build ${i + 1}: needs a name`);
    }
    const module = e.module ?? (/wendra/i.test(e.name) ? "wendra" : "corvel");
    if (module !== "corvel" && module !== "wendra") throw new Error(`build ${i + 1}: unknown module ${module}`);
    return {
      name: e.name,
      module,
      released: isoDate(e.released, `build ${i + 1} released`),
      updated: isoDate(e.updated, `build ${i + 1} updated`),
      notes: typeof e.notes === "string" ? e.notes : "",
      url: typeof e.url === "string" && e.url !== "" ? e.url : null,
    };
  });
  return out
    .map((b, i) => ({ b, i }))
    .sort((x, y) => (y.b.released ?? "").localeCompare(x.b.released ?? "") || x.i - y.i)
    .map(({ b }) => b);
}
