#!/usr/bin/env bash
# Makes the Debian packages into dist/: fiscadesk, the desktop client, and fiscadesk-server, the
# local invoicing server as a systemd service. Configures and builds a release tree of its own
# (build-package), or packages the build tree it is given: package.sh [BUILD_DIR] (test.sh
# packages the tree it has just built and tested). Install them with
#   apt install ./dist/fiscadesk_*.deb ./dist/fiscadesk-server_*.deb
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/deps.sh"
install_missing "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

if [ $# -gt 0 ]; then
  BUILD=$(cd "$1" && pwd)
else
  BUILD=${FISCADESK_PACKAGE_BUILD_DIR:-$ROOT/build-package}
  # Built as Debian builds its own packages: its hardening flags (stack protector, fortified
  # functions, relocations read-only and bound at start), taken when the tree is first made.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFISCADESK_BUILD_CLIENT=ON \
    -DFISCADESK_BUILD_SERVER=ON -DFISCADESK_BUILD_TESTS=OFF -DFISCADESK_BUILD_BENCH=OFF
fi

DIST=$ROOT/dist
mkdir -p "$DIST"
rm -f "$DIST"/fiscadesk_*.deb "$DIST"/fiscadesk-server_*.deb
# CPack installs each component into a staging folder, strips the binaries and runs
# dpkg-shlibdeps on them; the staging folder is not kept.
(cd "$BUILD" && cpack -G DEB -B "$DIST/staging")
mv "$DIST"/staging/*.deb "$DIST"/
rm -rf "$DIST/staging"
ls -1 "$DIST"/*.deb
