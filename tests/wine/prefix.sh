#!/bin/bash
# The throwaway Wine prefix of one test run, in the build tree:
#   prefix.sh setup PREFIX     made afresh, its wineserver kept running
#   prefix.sh cleanup PREFIX   its wineserver (and every process in it) ended
# A power request made in the prefix ends that prefix's session and nothing
# else: Wine's ExitWindowsEx ends the prefix's processes, and its
# SetSuspendState is a stub that returns success.
set -euo pipefail
# Nothing started here keeps a descriptor of the caller's (a lock taken
# with flock would stay held by the wineserver that outlives the run).
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  [ "$fd" -gt 2 ] 2>/dev/null && [ "$fd" -lt 255 ] && eval "exec $fd>&-" 2>/dev/null || true
done
[ -n "${ZAX_TRACE:-}" ] && set -x
what=$1
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$what" in
setup)
  if [ -e "$prefix" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
  fi
  mkdir -p "$prefix"
  # One wineserver for the whole run: each test program starts in a blink.
  # Its output goes nowhere, or ctest waits on the pipe it inherited.
  wineserver -p </dev/null >/dev/null 2>&1
  # Without a display: wineboot shows nothing and asks for nothing.
  env -u DISPLAY wineboot -i >/dev/null 2>&1
  # The test programs draw nowhere (the null display driver); the
  # desktop's tests switch to X11 (desktop).
  # The design faces: on Windows 宋体 exists; here a face for Chinese
  # stands in for it (and for its other names), Liberation Sans for Arial.
  reg="$prefix/fonts.reg"
  cat >"$reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"宋体"="Noto Sans CJK SC"
"SimSun"="Noto Sans CJK SC"
"新宋体"="Noto Sans CJK SC"
"NSimSun"="Noto Sans CJK SC"
"Arial"="Liberation Sans"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"
REG
  iconv -f UTF-8 -t UTF-16LE <(printf '\xef\xbb\xbf'; cat "$reg") >"$reg.utf16"
  env -u DISPLAY wine regedit /S "$(winepath -w "$reg.utf16")" >/dev/null 2>&1
  # A new session: its desktop (explorer) starts with the settings above.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
  # The session's services start now, with nowhere to write: started by the
  # first test program they would keep its output open, and ctest would wait
  # for that pipe to close until the test's time ran out.
  env -u DISPLAY wineboot </dev/null >/dev/null 2>&1
  # in-prefix.sh runs nothing in a prefix without it.
  touch "$prefix/.made-by-prefix.sh"
  ;;
cleanup)
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  ;;
*)
  echo "usage: prefix.sh setup|cleanup PREFIX" >&2
  exit 2
  ;;
esac
