# What the window tests share; sourced, with the test's own arguments, by
# window_test.sh and shipped_test.sh:
#   <program> <halmo-close-window> <output folder>
# Runs the test again under a virtual X server when none was started for it,
# gives the program a fresh home in the output folder (the web view's storage
# starts empty and nothing of the user's is touched), and sets `app`,
# `close_window` and `out`.

if [ -z "${HALMO_UNDER_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)"; exit 1; }
  export HALMO_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x900x24 -nolisten tcp" "$0" "$@"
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
