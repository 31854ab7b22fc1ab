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
const WORD_PACKAGES = new RegExp(
  "node_modules/(docx-preview|jszip|lie|immediate|pako|setimmediate|readable-stream|core-util-is|inherits|isarray|" +
    "process-nextick-args|safe-buffer|string_decoder|util-deprecate)/",
);

export default defineConfig({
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
  },
});
