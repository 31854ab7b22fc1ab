#!/usr/bin/env bash
# Checks the formatting (.clang-format) of every C++ file of the tree (src, tests, bench, fuzz), committed or not, so
# the check means the same on main as on a branch. Prints each file that is off with the fix as a diff and fails.
# Fix in place: scripts/check-format.sh --fix
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fix=false
case "${1:-}" in
  --fix) fix=true ;;
  "") ;;
  *)
    echo "usage: scripts/check-format.sh [--fix]" >&2
    exit 2
    ;;
esac

if ! command -v clang-format >/dev/null; then
  echo "[format] thiếu clang-format: chạy scripts/install-deps.sh" >&2
  exit 1
fi

# Tracked files and new ones not ignored: what a commit of this tree would hold.
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- src tests bench fuzz |
  grep -E '\.(cpp|cc|h|hpp)$' | while read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)

if $fix; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" clang-format -i
  echo "[format] đã định dạng ${#files[@]} tệp" >&2
  exit 0
fi

mapfile -t off < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 32 -P "$(nproc)" sh -c 'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
  sort)
if ((${#off[@]} == 0)); then
  echo "[format] ${#files[@]} tệp C++ đúng định dạng" >&2
  exit 0
fi
for f in "${off[@]}"; do
  diff -u "$f" <(clang-format "$f") --label "$f" --label "$f (đã định dạng)" || true
done
echo "[format] ${#off[@]} tệp chưa đúng định dạng .clang-format; sửa bằng: scripts/check-format.sh --fix" >&2
exit 1
