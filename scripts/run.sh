#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh scripts/packages.txt
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAX_BUILD_TESTS=OFF >/dev/null
cmake --build build --target zax

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'MSG'
Built build/bin/zax, but there is no display to show it on.
Start it from a desktop session, or give it a virtual one, for example:
  apt-get install -y xvfb openbox trayer x11vnc
  Xvfb :1 -screen 0 1024x768x24 & DISPLAY=:1 openbox & DISPLAY=:1 trayer --edge top --align right &
  DISPLAY=:1 build/bin/zax
MSG
  exit 2
fi
exec build/bin/zax
