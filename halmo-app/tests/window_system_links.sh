#!/usr/bin/env bash
# The build graph runs one way: the program links GTK and WebKit, and no
# windowless target (the tools, the test binaries of the shell and the
# services) does, not even through another library.
#   window_system_links.sh <program> <windowless executable>...
set -euo pipefail

window_libs='lib(gtk-3|gdk-3|webkit2gtk|javascriptcoregtk|soup-3)'
program="$1"
shift

ldd "$program" | grep -Eq "$window_libs" || { echo "FAIL: $program does not link the window system"; exit 1; }
for target in "$@"; do
  if found="$(ldd "$target" | grep -E "$window_libs")"; then
    echo "FAIL: $target links the window system:"
    echo "$found"
    exit 1
  fi
done
echo "only $(basename "$program") links the window system"
