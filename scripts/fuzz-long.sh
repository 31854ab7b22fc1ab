#!/usr/bin/env bash
# The fuzz targets for a long run (default an hour each): scripts/fuzz-long.sh [seconds per target] [target...]
set -euo pipefail
seconds=${1:-3600}
shift || true
exec "$(dirname "$0")/fuzz.sh" "$seconds" "$@"
