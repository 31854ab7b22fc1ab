#!/usr/bin/env bash
# Builds the web front end into frontend/dist, which the back-end build embeds. Installs the locked npm packages
# first when node_modules is missing or older than the lock file. With --deps-only it stops after that; with
# --if-stale it builds only when frontend/dist is missing or older than a source (a file or folder of src/ and
# public/, index.html, the package files, the TypeScript and Vite settings), so a built tree starts at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "[frontend] cài gói npm (npm ci)" >&2
  # No browser or other download beyond the registry's packages.
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi
if [ "${1:-}" = "--deps-only" ]; then exit 0; fi
if [ "${1:-}" = "--if-stale" ] && [ -f dist/index.html ] &&
  [ -z "$(find src public index.html package.json package-lock.json tsconfig.json vite.config.ts \
    -newer dist/index.html -print -quit 2>/dev/null)" ]; then
  exit 0
fi
npm run --silent build
# The output's time is the build's, even where the bundler kept an older file.
touch dist/index.html
