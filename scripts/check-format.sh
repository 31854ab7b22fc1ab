#!/usr/bin/env bash
# Checks the formatting (.clang-format) of the C++ lines a change touches: every line that differs from the base
# (SOKARA_FORMAT_BASE, else origin/main, else main), committed or not. Lines the change did not touch are not
# checked, so old code is reformatted only when it is edited. Prints the fix as a diff and fails when a touched line
# is not formatted; skips with a message when the base is not in this checkout (a shallow clone).
# Fix in place: git clang-format "$(git merge-base HEAD main)"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

base_ref=${SOKARA_FORMAT_BASE:-}
if [ -z "$base_ref" ]; then
  for candidate in origin/main main; do
    if git rev-parse --verify --quiet "$candidate^{commit}" >/dev/null; then
      base_ref=$candidate
      break
    fi
  done
fi
if [ -z "$base_ref" ] || ! base=$(git merge-base HEAD "$base_ref" 2>/dev/null); then
  echo "[format] bỏ qua: không có nhánh gốc ${base_ref:-main} trong bản sao này (bản sao nông?) để so dòng đã đổi" >&2
  exit 0
fi
if ! command -v git-clang-format >/dev/null; then
  echo "[format] thiếu git-clang-format: chạy scripts/install-deps.sh" >&2
  exit 1
fi

out=$(git clang-format --diff --extensions cpp,cc,h,hpp "$base" -- src tests bench fuzz 2>&1) || true
case "$out" in
  "" | "no modified files to format" | "clang-format did not modify any files")
    echo "[format] các dòng đã đổi so với $base_ref đúng định dạng" >&2
    exit 0
    ;;
esac
echo "$out"
echo "[format] các dòng trên chưa đúng định dạng .clang-format; sửa bằng: git clang-format $base" >&2
exit 1
