#!/usr/bin/env bash
# Builds the web front end into frontend/dist, which the back-end build embeds. Installs the locked npm packages
# first when node_modules is missing or older than the lock file. With --deps-only it stops after that.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "[frontend] cài gói npm (npm ci)" >&2
  # No browser or other download beyond the registry's packages.
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi
if [ "${1:-}" = "--deps-only" ]; then exit 0; fi
npm run --silent build
