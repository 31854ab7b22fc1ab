#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each for a bounded time: scripts/fuzz.sh [seconds per target] [target...]
# (default 20 s, every target). The test command runs it briefly; scripts/fuzz-long.sh runs it for hours.
# A crash stops with the input's path and how to keep it as a regression case.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
build=${SOKARA_FUZZ_BUILD:-$root/build-fuzz}
"$root/scripts/install-deps.sh"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSOKARA_FUZZ=ON -DSOKARA_SANITIZE=ON -DSOKARA_WITH_WINDOW=OFF >/dev/null
fi
cmake --build "$build" -j "${SOKARA_BUILD_JOBS:-6}" --target sokara_fuzz_targets

wanted=("$@")
failed=0
while read -r name seeds; do
  [ -n "$name" ] || continue
  if ((${#wanted[@]})) && [[ ! " ${wanted[*]} " =~ " $name " ]]; then continue; fi
  # The working corpus grows from run to run; base64 seeds and every regression case go in decoded.
  work="$build/corpus/$name"
  mkdir -p "$work" "$build/crashes/$name"
  dirs=("$work")
  for dir in $seeds "$root/fuzz/regressions/$name"; do
    [ -d "$dir" ] || continue
    for file in "$dir"/*.b64; do
      [ -e "$file" ] || continue
      tr -d '\r\n' <"$file" | base64 -d >"$work/$(basename "$file" .b64)"
    done
    if [ "$dir" != "$root/fuzz/regressions/$name" ]; then dirs+=("$dir"); fi
  done
  for file in "$root/fuzz/regressions/$name"/*; do
    [ -e "$file" ] && [[ "$file" != *.b64 ]] && cp "$file" "$work/"
  done
  echo "== fuzz $name (${seconds} s)"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$name/" "${dirs[@]}" 2>"$build/fuzz-$name.log"; then
    tail -n 60 "$build/fuzz-$name.log" >&2
    echo "fuzz $name found a failure; inputs in $build/crashes/$name/. Fix it, then keep each input as a case:" >&2
    echo "  base64 -w 76 INPUT > fuzz/regressions/$name/<what-it-was>.b64" >&2
    failed=1
  else
    grep -E '^(stat::number_of_executed_units|#[0-9]+ *DONE)' "$build/fuzz-$name.log" | tail -n 1 || true
  fi
done <"$build/fuzz/targets.txt"
exit $failed
