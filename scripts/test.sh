#!/usr/bin/env bash
# Runs every test: the back end's unit and integration tests, once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets for a short while, then the front end's tests and the end-to-end
# tests where they exist.
#
# scripts/test.sh --quick: the check before a commit, in minutes on a built tree: the build, the back end's unit
# tests, the front end's tests, the check that the committed command map is current, and the formatting of
# every C++ file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SOKARA_JOBS:-$(nproc)}

quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac

"$root/scripts/build.sh" "$root/build"

if $quick; then
  echo "== back-end unit tests"
  (cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 300 -L unit)
  echo "== front-end tests"
  "$root/scripts/test-frontend.sh"
  echo "== command map (frontend/src/ipc/commands.generated.ts; scripts/gen-command-map.sh writes it)"
  (cd "$root/build" && ctest --output-on-failure -R '^CommandMap\.CommittedFrontEndMapIsCurrent$')
  echo "== formatting of every C++ file"
  "$root/scripts/check-format.sh"
  exit 0
fi

echo "== back-end tests"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 300)

# SOKARA_RECLAIM_DISK=1 (CI sets it) gives a tree's disk back once its tests ran: of build/ the end-to-end tests
# need only the programs under src/ and bench/, and the sanitizers' tree nothing; a fresh machine's disk then never
# holds the three trees whole at once.
if [ -n "${SOKARA_RECLAIM_DISK:-}" ]; then
  rm -rf "$root/build/tests"
  find "$root/build" \( -name '*.o' -o -name '*.a' \) -type f -delete
fi

echo "== back-end tests under ASan/UBSan"
# Line tables are all a sanitizer's report needs to name file and line; the rest of the debug information is left out.
# -O1 keeps every check and halves the check records an unoptimised build leaves in each program.
"$root/scripts/build.sh" "$root/build-asan" -DSOKARA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" -DSOKARA_WITH_WINDOW=OFF
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 600 -L unit)
if [ -n "${SOKARA_RECLAIM_DISK:-}" ]; then rm -rf "$root/build-asan"; fi

echo "== fuzz targets, briefly (scripts/fuzz-long.sh runs them for hours)"
"$root/scripts/fuzz.sh" "${SOKARA_FUZZ_SECONDS:-20}"

if [ -x "$root/scripts/test-frontend.sh" ]; then
  echo "== front-end tests"
  "$root/scripts/test-frontend.sh"
fi

if [ -x "$root/tests/e2e/run.sh" ]; then
  echo "== end-to-end tests"
  "$root/tests/e2e/run.sh" "$root/build/src/main/sokara"
fi
