import type { OutputChunk } from "rollup";
import type { HtmlTagDescriptor, Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The build output is embedded into the executable and served under a strict policy: every asset must be a file of
// its own (no data URLs, no inline scripts), and JSX is compiled by esbuild without a React plugin.
const SHEET_PACKAGES = new RegExp(
  "node_modules/(@univerjs|@wendellhu|@flatten-js|@floating-ui|@radix-ui|@grpc|@protobufjs|@js-sdsl|@noble|rxjs|" +
    "protobufjs|decimal\\.js|lodash-es|lodash\\.camelcase|long|kdbush|ot-json1|ot-text-unicode|franc-min|n-gram|" +
    "trigram-utils|collapse-white-space|cmdk|sonner|clsx|class-variance-authority|react-remove-scroll|" +
    "react-remove-scroll-bar|react-style-singleton|use-callback-ref|use-sidecar|detect-node-es|get-nonce|unicount)/",
);

// Only the packages that nothing but the PDF view uses: a helper shared with the start-up code (the Markdown renderer
// needs dequal and warning, the charts es-toolkit and tiny-invariant) would make the entry page preload the whole
// PDF chunk and its style sheet.
const PDF_PACKAGES = /node_modules\/(react-pdf|pdfjs-dist|make-cancellable-promise|make-event-props|merge-refs)\//;
const CHART_PACKAGES = new RegExp(
  "node_modules/(recharts|victory-vendor|d3-[a-z-]+|internmap|reselect|redux|redux-thunk|react-redux|@reduxjs|immer|" +
    "use-sync-external-store|eventemitter3|decimal\\.js-light|es-toolkit|tiny-invariant)/",
);
const WORD_PACKAGES = new RegExp(
  "node_modules/(docx-preview|jszip|lie|immediate|pako|setimmediate|readable-stream|core-util-is|inherits|isarray|" +
    "process-nextick-args|safe-buffer|string_decoder|util-deprecate)/",
);

/** The chunks the entry page preloads besides its own imports, in this order, and the style sheets of those chunks. */
const PRELOADED_CHUNKS = ["vendor-charts", "vendor-sheet"];

/**
 * Adds to the entry page the preload links of the chart and spreadsheet chunks (fetched while the frame starts, run
 * only when a page uses them) and the spreadsheet's style sheet before the application's, so that the application's
 * rules win where both style an element.
 */
function preloadChunks(): Plugin {
  return {
    name: "sokara-preload-chunks",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const chunks = Object.values(ctx.bundle ?? {}).filter(
          (c): c is OutputChunk => c.type === "chunk" && PRELOADED_CHUNKS.includes(c.name),
        );
        chunks.sort((a, b) => PRELOADED_CHUNKS.indexOf(a.name) - PRELOADED_CHUNKS.indexOf(b.name));
        const tags: HtmlTagDescriptor[] = [];
        for (const chunk of chunks) {
          tags.push({ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: `/${chunk.fileName}` }, injectTo: "head" });
        }
        for (const chunk of chunks) {
          for (const css of chunk.viteMetadata?.importedCss ?? []) {
            tags.push({ tag: "link", attrs: { rel: "stylesheet", crossorigin: true, href: `/${css}` }, injectTo: "head" });
          }
        }
        // The new links go before the application's style sheet, after the entry's own preloads.
        const appSheet = html.search(/<link rel="stylesheet"[^>]*\/assets\/index-/);
        if (appSheet < 0) return tags;
        const text = tags
          .map((t) => `<link ${Object.entries(t.attrs ?? {}).map(([k, v]) => (v === true ? k : `${k}="${v}"`)).join(" ")}>`)
          .join("\n    ");
        return `${html.slice(0, appSheet)}${text}\n    ${html.slice(appSheet)}`;
      },
    },
  };
}

export default defineConfig({
  plugins: [preloadChunks()],
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: "es2022",
    rollupOptions: {
      output: {
        // The libraries in chunks of their own, so the entry chunk holds only our frame.
        manualChunks(id) {
          // Rollup's own helpers (CommonJS interop, preloading) go with the start-up code, never into a lazy chunk.
          if (id.startsWith("\0") && !id.includes("node_modules")) return "vendor-react";
          if (!id.includes("node_modules")) return undefined;
          if (/node_modules\/(react|react-dom|scheduler)\//.test(id)) return "vendor-react";
          if (id.includes("node_modules/lucide-react/")) return "vendor-icons";
          if (/node_modules\/(motion|framer-motion|motion-dom|motion-utils)\//.test(id)) return "vendor-motion";
          // The PDF and Word renderers of the document viewer and what only they use: loaded when a document opens.
          // clsx is shared by the spreadsheet and the PDF view, so it sits alone and neither loads the other.
          if (id.includes("node_modules/clsx/")) return "vendor-clsx";
          if (PDF_PACKAGES.test(id)) return "vendor-pdf";
          if (CHART_PACKAGES.test(id)) return "vendor-charts";
          if (WORD_PACKAGES.test(id)) return "vendor-docx";
          // The spreadsheet component and what only it uses: loaded when the sheet view opens, never at start.
          if (SHEET_PACKAGES.test(id)) return "vendor-sheet";
          return "vendor-markdown";
        },
      },
      onwarn(warning, warn) {
        // The animation library marks its modules "use client" for server rendering, which a browser bundle ignores.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  test: {
    environment: "node",
    // The machine may be busy building the back end; a first render under happy-dom can take seconds then.
    testTimeout: 20000,
    include: ["src/**/*.test.{ts,tsx}"],
    // Every test lives at one fixed moment, whatever day the suite runs on.
    setupFiles: ["src/shared/testClock.test-support.ts"],
  },
});
