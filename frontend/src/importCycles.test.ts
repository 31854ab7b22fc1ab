// The front end's modules import one another one way only: no module reaches itself through what it imports, be it
// a value, a type, a re-export or a chunk loaded later (`import("...")`).
import { describe, expect, it } from "vitest";

const SOURCES = import.meta.glob<string>(["/src/**/*.ts", "/src/**/*.tsx"], {
  query: "?raw",
  import: "default",
  eager: true,
});

const IMPORT = /(?:\bimport|\bexport)\s[^'";]*?\bfrom\s*["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']\s*\)|\bimport\s+["']([^"']+)["']/g;

/** The modules of `files` that the module at `path` imports by a relative path. */
function importsOf(path: string, text: string, files: Record<string, string>): string[] {
  const dir = path.slice(0, path.lastIndexOf("/"));
  const out: string[] = [];
  for (const m of text.matchAll(IMPORT)) {
    const target = m[1] ?? m[2] ?? m[3];
    if (!target.startsWith(".")) continue;
    const resolved: string[] = [];
    for (const segment of `${dir}/${target}`.split("/")) {
      if (segment === "..") resolved.pop();
      else if (segment !== ".") resolved.push(segment);
    }
    const base = resolved.join("/");
    const found = [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((p) => p in files);
    if (found) out.push(found);
  }
  return out;
}

/** One cycle of imports among `files` (path → text) as the paths around it, the first repeated at the end; none: []. */
export function importCycle(files: Record<string, string>): string[] {
  const state = new Map<string, "open" | "done">();
  const trail: string[] = [];
  const visit = (path: string): string[] => {
    state.set(path, "open");
    trail.push(path);
    for (const next of importsOf(path, files[path], files)) {
      if (state.get(next) === "open") return [...trail.slice(trail.indexOf(next)), next];
      if (!state.has(next)) {
        const cycle = visit(next);
        if (cycle.length) return cycle;
      }
    }
    trail.pop();
    state.set(path, "done");
    return [];
  };
  for (const path of Object.keys(files).sort()) {
    if (state.has(path)) continue;
    const cycle = visit(path);
    if (cycle.length) return cycle;
  }
  return [];
}

describe("imports", () => {
  it("find a circle of any kind of import", () => {
    expect(
      importCycle({
        "/src/frame/pages.ts": 'export const P = lazy(() => import("../pages/P/P"));',
        "/src/pages/P/P.tsx": 'import { KEYS } from "./guide";',
        "/src/pages/P/guide.ts": 'import type { Key } from "../../frame/pages";',
      }),
    ).toEqual(["/src/frame/pages.ts", "/src/pages/P/P.tsx", "/src/pages/P/guide.ts", "/src/frame/pages.ts"]);
    expect(
      importCycle({
        "/src/shared/a.tsx": 'export { type X } from "./b";',
        "/src/shared/b.ts": 'import "./a";',
      }),
    ).toEqual(["/src/shared/a.tsx", "/src/shared/b.ts", "/src/shared/a.tsx"]);
    expect(
      importCycle({
        "/src/shared/a.tsx": 'import { b } from "./b";\nimport { useState } from "react";',
        "/src/shared/b.ts": 'import type { C } from "../c/index";',
        "/src/c/index.ts": "export type C = 1;",
      }),
    ).toEqual([]);
  });

  it("run one way through the whole front end", () => {
    expect(Object.keys(SOURCES).length).toBeGreaterThan(100);
    expect(importCycle(SOURCES)).toEqual([]);
  });

  it("lead from the frame and the pages down to the shared pieces and the call layer, never up", () => {
    const upward = (files: Record<string, string>) =>
      Object.keys(files)
        .filter((path) => /^\/src\/(shared|ipc)\//.test(path))
        .flatMap((path) =>
          importsOf(path, files[path], files)
            .filter((target) => /^\/src\/(frame|pages)\//.test(target))
            .map((target) => `${path} → ${target}`),
        );
    expect(
      upward({
        "/src/shared/Notice.tsx": 'import { send } from "../frame/crashReporter";',
        "/src/frame/crashReporter.ts": "export const send = 1;",
        "/src/ipc/call.ts": 'import type { K } from "../pages/P/keys";',
        "/src/pages/P/keys.ts": "export type K = 1;",
      }),
    ).toEqual(["/src/shared/Notice.tsx → /src/frame/crashReporter.ts", "/src/ipc/call.ts → /src/pages/P/keys.ts"]);
    expect(upward(SOURCES)).toEqual([]);
  });
});
