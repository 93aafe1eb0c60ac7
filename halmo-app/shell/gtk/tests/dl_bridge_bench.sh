#!/usr/bin/env bash
# Runs the bridge's clip download measure under a virtual X server and
# prints its line; the program is ended once the line is there.
#   dl_bridge_bench.sh <halmo-dl-bridge-bench> <halmo-close-window> <output folder>
set -euo pipefail

source "$(dirname "$0")/window_common.sh"
report="$out/report.log"
: >"$report"

"$app" "$report" >"$out/program.log" 2>&1 &
pid=$!
for _ in $(seq 1200); do
  grep -q '^dl-bridge ' "$report" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
"$close_window" "Halmo Zezo" >/dev/null 2>&1 || true
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if ! grep '^dl-bridge ' "$report"; then
  echo "no measure; the report and the program's output end with:"
  tail -n 20 "$report" "$out/program.log"
  exit 1
fi
ls -l "$out/home/Videos/Halmo" 2>/dev/null || true
