#!/usr/bin/env bash
# Writes the front end's TypeScript command map from the command table of the current sources:
# frontend/src/ipc/commands.generated.ts. Builds the printer into build/ (or the folder given as $1) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target sokara_command_map >/dev/null
out="$root/frontend/src/ipc/commands.generated.ts"
"$build/src/commands/sokara_command_map" >"$out.tmp"
mv "$out.tmp" "$out"
echo "[command-map] $out"
