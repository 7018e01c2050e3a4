#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#  1. the full build with warnings as errors: logic, assets, Qt (offscreen),
#     the D-Bus power backend on a private bus, and the real program end to end
#     (also as unpacked from the Debian package, and under the Chinese locale);
#  2. everything but the end-to-end tests again under AddressSanitizer and
#     UndefinedBehaviorSanitizer;
#  3. the Windows program, built with MinGW-w64 (static, warnings as errors),
#     and its tests under Wine in a throwaway prefix of its build tree: the
#     logic, the runtime contract and the forms on the Win32 runtime, the
#     installer, and the program on the test desktop (CTest label wine).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh scripts/packages.txt scripts/test-packages.txt scripts/windows-packages.txt
bash scripts/setup-locales.sh

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAX_WERROR=ON >/dev/null
cmake --build build-test -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAX_WERROR=ON -DZAX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
cmake -S . -B build-wine -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Debug \
  -DZAX_WERROR=ON >/dev/null
cmake --build build-wine -j "$jobs"
# The package the end-to-end tests unpack and start (build-package/*.deb).
bash scripts/package.sh

status=0
(cd build-test && ctest --output-on-failure) || status=1
(cd build-asan && ctest --output-on-failure -LE e2e) || status=1
(cd build-wine && ctest --output-on-failure -L wine) || status=1
exit $status
