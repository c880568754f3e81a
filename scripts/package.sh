#!/usr/bin/env bash
# Builds the Debian package build-package/sifmark_<version>_amd64.deb and installs it, with the
# packages it depends on.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

# Installed under /usr, as Debian's packages are; only the program and its library are built.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DSIFMARK_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build-package --target sifmark -j"$(nproc)"
rm -f build-package/sifmark_*.deb
(cd build-package && cpack -G DEB)
apt-get install -y -qq ./build-package/sifmark_*_amd64.deb
