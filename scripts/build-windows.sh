#!/usr/bin/env bash
# Builds the Windows program on Linux (MinGW-w64, everything linked in):
#   build-windows/zax.exe                          the program, stripped
#   build-windows/zax-setup-<version>.exe          the installer (per user, no administrator)
#   build-windows/zax-<version>-portable.zip       the program alone, to unpack anywhere
# On a fresh Debian 12 machine as root it installs the packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh scripts/packages.txt scripts/windows-packages.txt

out=build-windows
cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DZAX_BUILD_TESTS=OFF -DZAX_WERROR=ON >/dev/null
cmake --build "$out/cmake" -j "$(nproc)" --target zax_shipped
cp "$out"/cmake/shipped/zax.exe "$out"/cmake/shipped/zax-setup-*.exe "$out"/cmake/shipped/zax-*-portable.zip "$out"/
ls -l "$out"/zax.exe "$out"/zax-setup-*.exe "$out"/zax-*-portable.zip
