#!/usr/bin/env bash
# Window start-up under Xvfb: milliseconds from process start until the window is shown, the entry page has
# loaded and the frame has settled (the layout, or the network gate when offline), as the window host's test mode reports
# them (SOKARA_WINDOW_SNAPSHOT). Targets: window shown and entry page loaded within 1000 ms of start, and the page
# loaded within 1.2 times a bare WebKitGTK window's (bench/bare_window.cpp: the same built front end from its folder,
# nothing else), each run of this build beside one of the bare window, which goes first alternating; the ratio is the
# median of the pairs' load times.
# The first run starts on empty folders (database, key and web view profile are created); the others reuse them.
# With a second executable (an older build, say), each run starts it too, on its own folders, and the report puts
# it beside this build with the median ratio of the pairs' load times.
# Usage: bench/window_start.sh [path/to/sokara] [runs] [path/to/other/sokara]   (default: build/src/main/sokara, 6)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build/src/main/sokara}")
runs=${2:-6}
other=${3:+$(realpath "$3")}
bare=$(dirname "$bin")/../../bench/bare_window
dist=$root/frontend/dist
[ -x "$bare" ] || { echo "bare_window not built beside $bin (cmake --build build --target bare_window)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/other" "$tmp/bare"  # a user's home exists; the folders below it do not yet on a first start

# One Xvfb for all runs, so its own start-up is not counted.
cat > "$tmp/runs.sh" <<'INNER'
set -euo pipefail
bin=$1; runs=$2; tmp=$3; other=$4; bare=$5; dist=$6
start() {  # start <executable> <home> <output>
  HOME=$2 XDG_DATA_HOME=$2/data XDG_STATE_HOME=$2/state XDG_CACHE_HOME=$2/cache SOKARA_WINDOW_SNAPSHOT=$tmp/shot.png \
    "$1" 2>/dev/null | tail -n 1 >> "$3" || true  # offline here: the run reports the gate and exits non-zero
}
start_bare() {
  HOME=$tmp/bare XDG_DATA_HOME=$tmp/bare/data XDG_CACHE_HOME=$tmp/bare/cache "$bare" "$dist" 2>/dev/null \
    | tail -n 1 >> "$tmp/bare_lines" || true
}
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then
    start "$bin" "$tmp/home" "$tmp/lines"; start_bare
  else
    start_bare; start "$bin" "$tmp/home" "$tmp/lines"
  fi
  if [ -n "$other" ]; then start "$other" "$tmp/other" "$tmp/other_lines"; fi
done
INNER
env -u WAYLAND_DISPLAY xvfb-run -a -s "-screen 0 1920x1080x24" bash "$tmp/runs.sh" "$bin" "$runs" "$tmp" "$other" \
  "$bare" "$dist"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

node - "$tmp/lines" "$tmp/bare_lines" "${other:+$tmp/other_lines}" <<'REPORT'
const fs = require("fs");
const read = (file) => fs.readFileSync(file, "utf8").trim().split("\n").map((l) => JSON.parse(l));
const rows = read(process.argv[2]);
const bares = read(process.argv[3]);
const others = process.argv[4] ? read(process.argv[4]) : null;
const f = (x) => `${x.toFixed(0).padStart(5)} ms`;
const loadedOf = (r) => Math.max(r.shown_ms, r.loaded_ms);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const report = (label, list) => {
  list.forEach((r, i) => {
    const kind = i === 0 ? "first start" : "warm start ";
    console.log(`${label}run ${i + 1} (${kind}): shown ${f(r.shown_ms)}  loaded ${f(r.loaded_ms)}  frame settled ${f(r.ready_ms)}`);
  });
  const warm = list.length > 1 ? list.slice(1) : list;
  console.log(`${label}median of warm starts: shown ${f(median(warm.map((r) => r.shown_ms)))}  loaded ${f(median(warm.map(loadedOf)))}`);
  console.log(`${label}first start: shown and loaded after ${f(loadedOf(list[0]))}`);
  return median(warm.map(loadedOf));
};
const loaded = report("", rows);
report("bare window: ", bares);
const barePairs = rows.slice(1).map((r, i) => loadedOf(r) / loadedOf(bares[i + 1]));
const bareRatio = barePairs.length ? median(barePairs) : loadedOf(rows[0]) / loadedOf(bares[0]);
console.log(`warm starts loaded, this build / the bare window: median of the pairs ${bareRatio.toFixed(2)}` +
  ` (goal <= 1.2: ${bareRatio <= 1.2 ? "met" : "not met"})`);
if (others) {
  report("other: ", others);
  const pairs = rows.slice(1).map((r, i) => loadedOf(r) / loadedOf(others[i + 1]));
  if (pairs.length) console.log(`warm starts loaded, this build / the other: median of the pairs ${median(pairs).toFixed(2)}`);
}
console.log(`target (shown and loaded within 1000 ms): ${loaded <= 1000 && rows[0].loaded_ms <= 1000 ? "met" : "missed"}`);
REPORT
