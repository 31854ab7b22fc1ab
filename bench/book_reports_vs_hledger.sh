#!/usr/bin/env bash
# Whole-process times of the detailed trial balance of 2024 over generated books against `hledger bal` of the same
# year on the same books written as a journal, run in turn; prints both medians and their ratio.
#   bench/book_reports_vs_hledger.sh BUILD_DIR [LINES] [RUNS]
set -euo pipefail
build=${1:?build folder}
lines=${2:-1000000}
runs=${3:-5}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/book_reports_bench" generate "$dir" "$lines"
"$build/bench/book_reports_bench" check "$dir"

now() { date +%s%N; }
ours=() theirs=()
for ((i = 0; i <= runs; i++)); do
  t0=$(now); "$build/bench/book_reports_bench" trial-balance "$dir" >/dev/null; t1=$(now)
  hledger -f "$dir/books.journal" bal -b 2024-01-01 -e 2025-01-01 >/dev/null; t2=$(now)
  if ((i > 0)); then ours+=($(((t1 - t0) / 1000000))); theirs+=($(((t2 - t1) / 1000000))); fi
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
m_ours=$(median "${ours[@]}")
m_theirs=$(median "${theirs[@]}")
echo "detailed trial balance (whole process): ${m_ours} ms; hledger bal: ${m_theirs} ms; ratio $(awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN {printf "%.3f", a / b}')"
