#!/bin/bash
# The installer under Wine, in the test run's prefix: installed silently for
# the current user (no administrator), the program and its Start-menu entry
# are there and the program answers; uninstalled, they are gone.
#   test_installer.sh PREFIX INSTALLER
set -euo pipefail
prefix=$1
installer=$2
run() { bash "$(dirname "$0")/in-prefix.sh" "$prefix" "$@"; }
user=$(run cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
home="$prefix/drive_c/users/$user"
program="$home/AppData/Local/Programs/ZAX/zax.exe"
entry="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ZAX定时关机.lnk"
fail() { echo "FAIL: $*" >&2; exit 1; }

run "$installer" /S
[ -f "$program" ] || fail "no $program after installing"
[ -f "$entry" ] || fail "no Start-menu entry $entry"
run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\io.example.zax' /v UninstallString |
  grep -q uninstall.exe || fail "no uninstall entry"
version=$(run "$program" --version | tr -d '\r')
[[ "$version" == "ZAX定时关机 (zax) "* ]] || fail "the installed program says '$version'"

# The uninstaller copies itself away and returns at once: wait for its work.
run "$(dirname "$program")/uninstall.exe" /S
for _ in $(seq 1 100); do
  [ ! -e "$program" ] && [ ! -e "$entry" ] && break
  sleep 0.1
done
[ ! -e "$program" ] || fail "$program is still there after uninstalling"
[ ! -e "$entry" ] || fail "the Start-menu entry is still there after uninstalling"
if run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\io.example.zax' >/dev/null 2>&1; then
  fail "the uninstall entry is still there"
fi
echo "installed and uninstalled"
