import { defineConfig } from "vitest/config";

// The build output is embedded into the executable and served under a strict policy: every asset must be a file of
// its own (no data URLs, no inline scripts), and JSX is compiled by esbuild without a React plugin.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: "es2022",
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
  },
});
