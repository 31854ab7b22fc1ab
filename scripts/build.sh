#!/usr/bin/env bash
# Builds Sokara into build/ (or the folder given as $1) after installing what is missing.
# Extra arguments after the folder go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
"$root/scripts/install-deps.sh"
if [ -f "$root/frontend/package.json" ]; then "$root/scripts/build-frontend.sh"; fi
jobs=$(nproc)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build "$build" -j "$jobs"
