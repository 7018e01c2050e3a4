#!/bin/sh
# Runs a Windows program under Wine in the given prefix and no other: the
# prefix must have been made by prefix.sh (the wine_prefix fixture), so that
# nothing runs in a user's own prefix or makes one outside the build tree.
prefix=$1
# Nothing started here keeps a descriptor of the caller's (a lock taken
# with flock would stay held by the wineserver that outlives the run).
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  [ "$fd" -gt 2 ] 2>/dev/null && [ "$fd" -lt 255 ] && eval "exec $fd>&-" 2>/dev/null || true
done
shift
if [ ! -f "$prefix/.made-by-prefix.sh" ]; then
  echo "in-prefix.sh: no Wine prefix at $prefix (run the wine_prefix fixture)" >&2
  exit 1
fi
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
