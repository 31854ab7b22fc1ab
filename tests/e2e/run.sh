#!/usr/bin/env bash
# End-to-end tests: the real window under Xvfb and the loopback bridge in headless Chromium. Runs every
# tests/e2e/*.test.mjs, in name order, one file at a time.
# Usage: tests/e2e/run.sh [path/to/sokara]   (default: build/src/main/sokara). Screenshots go to test-artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export SOKARA_BINARY=$(realpath "${1:-$root/build/src/main/sokara}")
export SOKARA_ARTIFACTS=${SOKARA_ARTIFACTS:-$root/test-artifacts}
cd "$here"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "[e2e] cài gói npm (npm ci)" >&2
  # No browser is downloaded: the tests drive Debian's chromium.
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi
# Bash sorts a glob by the collation locale: byte order, so every machine runs the files in the same order.
LC_COLLATE=C
shopt -s nullglob
tests=(*.test.mjs)
if [ ${#tests[@]} -eq 0 ]; then
  echo "[e2e] không có tệp *.test.mjs nào trong $here" >&2
  exit 1
fi
exec node --test --test-concurrency=1 "${tests[@]}"
