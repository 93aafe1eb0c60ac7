#!/usr/bin/env bash
# The page build: compiles the page program with emscripten and assembles
# halmo-ui/dist from it and the hand-written files in halmo-ui/public.
# Incremental: ninja skips an unchanged program and the assembler rewrites
# only files whose bytes changed, so an unchanged page costs well under a
# second and the native build that reads dist sees no change.
#   halmo-ui/build.sh [program build folder]   (default: build-page)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-page}"
export NODE_PATH=/usr/share/nodejs

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
run() {
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "page build failed: $*" >&2; exit 1; }
}

if [ ! -f "$build/build.ninja" ]; then
  run emcmake cmake -S "$here/program" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel
fi
run cmake --build "$build" -j "${JOBS:-$(nproc)}"
run python3 "$here/assemble.py" "$here/public" "$build/halmo-ui.js" "$build/halmo-ui.wasm" "$here/dist"
