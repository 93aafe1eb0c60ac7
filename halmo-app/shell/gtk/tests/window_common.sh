# What the window tests share; sourced, with the test's own arguments, by
# window_test.sh and shipped_test.sh:
#   <program> <halmo-close-window> <output folder>
# Runs the test again under a virtual X server when none was started for it,
# gives the program a fresh home in the output folder (the web view's storage
# starts empty and nothing of the user's is touched), and sets `app`,
# `close_window` and `out`.

# The server picks a free display itself and names it once it accepts
# connections (-displayfd). `xvfb-run -a` guesses a free number from lock
# files, and the two window tests started together could take the same one:
# the later one's program then found no display.
if [ -z "${HALMO_UNDER_XVFB:-}" ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package xvfb)"; exit 1; }
  export HALMO_UNDER_XVFB=1
  xdir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$xdir/display" 2>"$xdir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 200); do
    grep -q '^[0-9]\+$' "$xdir/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  display=$(grep -x '[0-9]\+' "$xdir/display" || true)
  if [ -z "$display" ]; then
    echo "Xvfb did not start"; cat "$xdir/xvfb.log"
    kill "$xvfb" 2>/dev/null || true; rm -rf "$xdir"; exit 1
  fi
  status=0
  DISPLAY=":$display" "$0" "$@" || status=$?
  kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true
  rm -rf "$xdir"
  exit "$status"
fi

app="$1"
close_window="$2"
out="$3"
rm -rf "$out"
mkdir -p "$out/home" "$out/runtime"
chmod 700 "$out/runtime"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CACHE_HOME="$out/home/cache"
export XDG_RUNTIME_DIR="$out/runtime" NO_AT_BRIDGE=1

# After the window was closed: the program must end within 10 s, with status
# 0. Uses the test's `fail` and the program's `pid`.
ends_with_zero() {
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program still runs 10 s after its window closed"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "the program ended with status $status"
}
