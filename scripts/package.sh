#!/usr/bin/env bash
# Builds the Debian package (build-package/zax_<version>_<arch>.deb) with
# CPack: a release build with Debian's hardening flags, the binary stripped,
# its dependencies computed from the binary by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh scripts/packages.txt scripts/package-packages.txt

eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAX_BUILD_TESTS=OFF -DZAX_WERROR=ON \
  "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" >/dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/*.deb
