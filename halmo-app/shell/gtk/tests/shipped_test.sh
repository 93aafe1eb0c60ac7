#!/usr/bin/env bash
# The program as `make run` builds it takes no test setting from its
# environment: given the variables that once named an extra trusted root and
# a window report, it still starts (an unreadable root file once stopped it
# with status 101), opens its window, writes no report, and ends with status
# 0 when the window is closed. Its file holds neither name either, nor any
# part of the test tools: the window test's reporter (its message channel,
# its script, its lines) and the test settings of start-up.
#   shipped_test.sh <halmo-app> <halmo-close-window> <output folder>
set -euo pipefail

for marker in HALMO_TEST_CA_FILE HALMO_WINDOW_REPORT \
              halmoReport gtk_backend_reporting_to 'frame parent-bridge' 'cannot open the window report' \
              'refused a raw call' 'dropped a call without the invocation key' \
              TestSettings halmo_app_testing roots_trusting extra_roots --ca-file; do
  if grep -qaF -- "$marker" "$1"; then
    echo "FAIL: the program still holds \"$marker\""
    exit 1
  fi
done

source "$(dirname "$0")/window_common.sh"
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
if [ -z "$closed" ]; then
  kill "$pid" 2>/dev/null || true
  status=0; wait "$pid" || status=$?; pid=
  fail "no window titled Halmo Zezo (the program ended with status $status)"
fi
ends_with_zero
[ ! -e "$HALMO_WINDOW_REPORT" ] || fail "the program wrote a window report"
echo "the shipped program ignored the test settings of its environment"
