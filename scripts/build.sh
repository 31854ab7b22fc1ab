#!/usr/bin/env bash
# Builds Sokara into build/ (or the folder given as $1) after installing what is missing.
# Extra arguments after the folder go to CMake's configure step. SOKARA_WERROR=ON in the environment (CI sets it)
# makes every compiler warning an error, in a new build folder or an existing one; SOKARA_JOBS caps the parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
"$root/scripts/install-deps.sh"
if [ -f "$root/frontend/package.json" ]; then "$root/scripts/build-frontend.sh" --if-stale; fi
jobs=${SOKARA_JOBS:-$(nproc)}
werror=()
if [ -n "${SOKARA_WERROR:-}" ]; then werror=("-DSOKARA_WERROR=$SOKARA_WERROR"); fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" "${werror[@]}" >/dev/null
elif ((${#werror[@]})); then
  cmake -S "$root" -B "$build" "${werror[@]}" >/dev/null
fi
cmake --build "$build" -j "$jobs"
