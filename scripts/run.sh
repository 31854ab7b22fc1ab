#!/usr/bin/env bash
# Builds and starts Sokara: the window where a display exists, the loopback bridge otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build" >&2
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "[setup] Không có màn hình: Sokara chạy cầu nối cục bộ; mở địa chỉ in ra dưới đây trong trình duyệt." >&2
  exec "$root/build/src/main/sokara" --serve "$@"
fi
exec "$root/build/src/main/sokara" "$@"
