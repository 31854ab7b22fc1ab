#!/usr/bin/env bash
# Runs the front end's unit tests once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-frontend.sh" --deps-only
cd "$root/frontend"
npx --no-install vitest run
