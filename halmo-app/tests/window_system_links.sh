#!/usr/bin/env bash
# The build graph runs one way: the program links GTK and WebKit, and no
# windowless target (the tools, the test binaries of the shell and the
# services) does, not even through another library.
#   window_system_links.sh <program> <windowless executable>...
set -euo pipefail

window_libs='lib(gtk-3|gdk-3|webkit2gtk|javascriptcoregtk|soup-3)'
program="$1"
shift

# Each list is read whole before it is searched: a search that stops at its
# first match must not cut the listing short.
links="$(ldd "$program")"
grep -Eq "$window_libs" <<<"$links" || { echo "FAIL: $program does not link the window system"; exit 1; }
for target in "$@"; do
  links="$(ldd "$target")"
  if found="$(grep -E "$window_libs" <<<"$links")"; then
    echo "FAIL: $target links the window system:"
    echo "$found"
    exit 1
  fi
done
echo "only $(basename "$program") links the window system"
