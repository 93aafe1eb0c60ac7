#!/usr/bin/env bash
# The program's window end to end, under a virtual X server:
#   1. the page loads from the local origin, its program invokes
#      update_status through the page bridge, and it shows what the shell
#      answered; a frame of other content inside the page reaches no command;
#      a clip saved in raw chunks on the page's scheme lands byte for byte,
#      and a raw call without the key or past the size limit is refused;
#   2. the served page enforces its security policy (an inline script is
#      refused and reported), and nothing of the page's own is refused;
#   3. a screenshot of the screen is taken (window.png in the output folder);
#   4. closing the window ends the program with status 0.
#   window_test.sh <halmo-app-reporting> <halmo-close-window> <output folder>
# The program under test is the test build, which writes the window's report
# to the file it is given.
set -euo pipefail

source "$(dirname "$0")/window_common.sh"
report="$out/report.log"
: >"$report"

fail() {
  echo "FAIL: $*"
  echo "--- report"; cat "$report"
  echo "--- program output"; tail -n 40 "$out/program.log" || true
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  exit 1
}

"$app" "$report" >"$out/program.log" 2>&1 &
pid=$!

# 1. The page settled its call (at most 25 s): it shows the version the
# shell answered.
settled='^start-line (answered|refused) '
for _ in $(seq 250); do
  grep -Eq "$settled" "$report" && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before the page settled its call"
  sleep 0.1
done
grep -Eq "$settled" "$report" || fail "the page shows no answer"
grep -q '^start-line waiting ' "$report" || fail "the page never showed that it called the shell"
grep -q '^served 200 halmo://localhost/index.html$' "$report" || fail "index.html was not served"
grep -q '^loaded halmo://localhost/index.html$' "$report" || fail "the page did not finish loading"
grep -q '^invoke update_status json headers 0 local$' "$report" || fail "update_status did not reach the shell from the local page"
grep -q '^answered update_status resolved$' "$report" || fail "the shell did not answer update_status"
grep -qx 'start-line answered Phiên bản 0.2.16' "$report" || fail "the page does not show the version it was sent"

# Raw bytes and headers reach the shell as such, and a command no grant
# allows comes back to the page refused.
for _ in $(seq 50); do
  grep -q '^probe ' "$report" && break
  sleep 0.1
done
grep -q '^invoke halmo_probe bytes 3 headers 1 local$' "$report" || fail "the probe's bytes did not reach the shell"
grep -qx 'probe rejected "Command halmo_probe not allowed by ACL"' "$report" || fail "the probe was not refused"
grep -E '^(answered update_status|start-line|webrtc|probe) ' "$report"

# A frame of other content inside the page reaches no command: it has no
# bridge of its own, cannot touch the page's, and what it posts on the
# channel itself is dropped for want of the key.
for _ in $(seq 50); do
  grep -q '^dropped a call without the invocation key$' "$report" && break
  sleep 0.1
done
grep -qx 'frame bridge absent' "$report" || fail "a frame of other content has a bridge"
grep -qx 'frame parent-bridge blocked' "$report" || fail "a frame of other content reaches the page's bridge"
grep -qx 'frame post sent' "$report" || fail "the frame did not post its own call"
grep -q '^dropped a call without the invocation key$' "$report" || fail "the frame's own call was not dropped"
sleep 0.5  # a call that got through would be answered by now
if grep -q '^frame call ' "$report"; then fail "a frame of other content reached a command"; fi
grep '^frame ' "$report"

# A small clip saved through the bridge takes the raw road for its chunks
# and lands with the very bytes the page digested.
for _ in $(seq 100); do
  grep -q '^raw-oversize ' "$report" && break
  sleep 0.1
done
grep -q '^clip saved videos [0-9a-f]\{64\}$' "$report" || fail "the page's clip was not saved"
grep -q '^invoke dl_chunk bytes 262144 headers 2 local raw$' "$report" || fail "a chunk did not take the raw road"
grep -q '^invoke dl_chunk bytes 37856 headers 2 local raw$' "$report" || fail "the last chunk did not take the raw road"
if grep -q '^invoke dl_chunk .* local$' "$report"; then fail "a chunk went through the message channel"; fi
sent="$(sed -n 's/^clip saved videos //p' "$report")"
saved="$(sha256sum "$out/home/Videos/Halmo/Raw.mp4" | cut -d' ' -f1)" || fail "no saved clip"
[ "$saved" = "$sent" ] || fail "the saved clip differs from the page's ($saved, not $sent)"
# Refused raw calls reach no command: one without the key from the page and
# one from the frame, and one past the size limit.
grep -qx 'raw-post 403' "$report" || fail "a raw call without the key was not refused"
[ "$(grep -cx 'refused a raw call: key' "$report")" = 2 ] || fail "the keyless raw calls were not both refused"
grep -Eqx 'frame raw-post (failed|403)' "$report" || fail "the frame's raw call was answered"
grep -qx 'raw-oversize rejected "the window sent no answer"' "$report" || fail "a chunk past the limit was not refused"
grep -qx 'refused a raw call: body' "$report" || fail "the shell did not refuse the chunk past the limit"
if grep -Eq '^invoke dl_chunk bytes (3|16777217) ' "$report"; then fail "a refused raw call was invoked"; fi
grep -E '^(clip|raw-post|raw-oversize|frame raw-post) ' "$report"

# 2. The policy holds: the probe's inline script was refused, and it is the
# only refusal.
grep -q '^policy enforced$' "$report" || fail "the security policy was not enforced"
sleep 0.5  # violation events are delivered as tasks of their own
violations="$(grep '^violation ' "$report" || true)"
[ "$(printf '%s\n' "$violations" | grep -c '^violation script-src-elem inline ')" = 1 ] \
  || fail "the probe's refusal was not reported once"
others="$(printf '%s\n' "$violations" | grep -v '^violation script-src-elem inline ' | grep -v '^$' || true)"
[ -z "$others" ] || fail "the policy refused part of the page: $others"

# 3. What the screen shows.
import -window root "$out/window.png" || fail "no screenshot"

# 4. Closing the window ends the program with status 0.
"$close_window" "Halmo Zezo" || fail "no window titled Halmo Zezo"
ends_with_zero
echo "window test passed; screenshot: $out/window.png"
