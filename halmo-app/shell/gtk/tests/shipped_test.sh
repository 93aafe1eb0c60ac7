#!/usr/bin/env bash
# The program as `make run` builds it takes no test setting from its
# environment: given the variables that once named an extra trusted root and
# a window report, it still starts (an unreadable root file once stopped it
# with status 101), opens its window, writes no report, and ends with status
# 0 when the window is closed. Its file holds neither name either.
#   shipped_test.sh <halmo-app> <halmo-close-window> <output folder>
set -euo pipefail

app="$1"
close_window="$2"
out="$3"

for name in HALMO_TEST_CA_FILE HALMO_WINDOW_REPORT; do
  if grep -qa "$name" "$app"; then
    echo "FAIL: the program still holds the name $name"
    exit 1
  fi
done

if [ -z "${HALMO_UNDER_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)"; exit 1; }
  export HALMO_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x900x24 -nolisten tcp" "$0" "$@"
fi

rm -rf "$out"
mkdir -p "$out/home" "$out/runtime"
chmod 700 "$out/runtime"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CACHE_HOME="$out/home/cache"
export XDG_RUNTIME_DIR="$out/runtime" NO_AT_BRIDGE=1
export HALMO_TEST_CA_FILE="$out/no-such-root.pem" HALMO_WINDOW_REPORT="$out/report.log"

fail() {
  echo "FAIL: $*"
  echo "--- program output"; tail -n 40 "$out/program.log" || true
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  exit 1
}

"$app" >"$out/program.log" 2>&1 &
pid=$!

# The window appears (at most 25 s) and closes on request.
closed=
for _ in $(seq 250); do
  kill -0 "$pid" 2>/dev/null || break
  if "$close_window" "Halmo Zezo" 2>/dev/null; then closed=1; break; fi
  sleep 0.1
done
[ -n "$closed" ] || {
  status=0; wait "$pid" || status=$?; pid=
  fail "no window titled Halmo Zezo (the program ended with status $status)"
}
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program still runs 10 s after its window closed"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
[ ! -e "$HALMO_WINDOW_REPORT" ] || fail "the program wrote a window report"
echo "the shipped program ignored the test settings of its environment"
