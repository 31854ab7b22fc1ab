#!/usr/bin/env bash
# Window start-up under Xvfb: milliseconds from process start until the window is shown, the entry page has
# loaded and the frame has settled (the layout, or the network gate when offline), as the window host's test mode reports
# them (SOKARA_WINDOW_SNAPSHOT). Target: window shown and entry page loaded within 1000 ms of start.
# The first run starts on empty folders (database, key and web view profile are created); the others reuse them.
# Usage: bench/window_start.sh [path/to/sokara] [runs]   (default: build/src/main/sokara, 6 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build/src/main/sokara}")
runs=${2:-6}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"  # a user's home exists; the folders below it do not yet on a first start

# One Xvfb for all runs, so its own start-up is not counted.
cat > "$tmp/runs.sh" <<'INNER'
set -euo pipefail
bin=$1; runs=$2; tmp=$3
for i in $(seq 1 "$runs"); do
  HOME=$tmp/home XDG_DATA_HOME=$tmp/home/data XDG_STATE_HOME=$tmp/home/state \
    XDG_CACHE_HOME=$tmp/home/cache SOKARA_WINDOW_SNAPSHOT=$tmp/shot.png \
    "$bin" 2>/dev/null | tail -n 1 || true  # offline here: the run reports the gate and exits non-zero; timings stand
done
INNER
env -u WAYLAND_DISPLAY xvfb-run -a -s "-screen 0 1920x1080x24" bash "$tmp/runs.sh" "$bin" "$runs" "$tmp" > "$tmp/lines"

node - "$tmp/lines" <<'REPORT'
const fs = require("fs");
const rows = fs.readFileSync(process.argv[2], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const f = (x) => `${x.toFixed(0).padStart(5)} ms`;
rows.forEach((r, i) => {
  const kind = i === 0 ? "first start" : "warm start ";
  console.log(`run ${i + 1} (${kind}): shown ${f(r.shown_ms)}  loaded ${f(r.loaded_ms)}  frame settled ${f(r.ready_ms)}`);
});
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const warm = rows.length > 1 ? rows.slice(1) : rows;
const loaded = median(warm.map((r) => Math.max(r.shown_ms, r.loaded_ms)));
console.log(`median of warm starts: shown ${f(median(warm.map((r) => r.shown_ms)))}  loaded ${f(loaded)}`);
console.log(`first start: shown and loaded after ${f(Math.max(rows[0].shown_ms, rows[0].loaded_ms))}`);
console.log(`target (shown and loaded within 1000 ms): ${loaded <= 1000 && rows[0].loaded_ms <= 1000 ? "met" : "missed"}`);
REPORT
