#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when any is missing.
# Sourced by the scripts; call install_missing with the package lists wanted.
set -euo pipefail

BUILD_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  qcoro-qt6-dev nlohmann-json3-dev zlib1g-dev
  libcpp-httplib-dev libboost-dev libssl-dev libsqlite3-dev libpq-dev libsodium-dev libutf8proc-dev
  libqrcodegencpp-dev
  libhpdf-dev libcups2-dev libfontconfig-dev
  libqt6svg6 fonts-dejavu-core fonts-roboto-unhinted
  icoutils
)
# icoutils (icotool), above: the menu icons, taken out of the application icon.
RUN_PACKAGES=(xvfb xauth)
# The Debian packages (package.sh): dpkg-shlibdeps computes their dependencies, CPack finds the
# binaries with file.
PACKAGE_PACKAGES=(dpkg-dev file xz-utils)
# What test.sh checks the packages with: lintian, desktop-file-validate, appstreamcli,
# systemd-analyze; curl logs in to the unpacked server.
PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream systemd curl)
# clang-format: the house format that test.sh checks (scripts/format.sh).
CHECK_PACKAGES=(clang-format)
# zbar-tools: zbarimg, the independent reader of the QR codes drawn by the tests.
# dbus: private session buses for the host test and bench_startup; dbus-x11: dbus-launch, with
# which a program that finds no bus would start one (the host test checks that none is left).
# poppler-utils (pdftotext, pdffonts, pdftoppm) and qpdf: independent readers of the printouts.
# cups (the scheduler) and cups-client: the print test's private CUPS scheduler and its tools.
# postgresql (its 15 server, initdb and pg_ctl, and the "postgres" account that runs them) and
# postgresql-contrib (pg_trgm): the server's tests and benchmarks against a private cluster.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libx11-dev dbus dbus-x11 zbar-tools
  poppler-utils qpdf cups cups-client postgresql postgresql-contrib)
# The Windows host: cross-built with MinGW-w64 (with GoogleTest from Debian's sources) and
# tested under Wine on a virtual display.
WIN32_TEST_PACKAGES=(g++-mingw-w64-x86-64 googletest wine64 xvfb xauth)
# clang-14 and its libFuzzer/sanitizer runtimes: the fuzz targets of tests/fuzz/.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures and builds one tree. $1: build folder, rest: extra CMake arguments.
configure_and_build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}

# Configures the clang tree that holds only the fuzz targets, and builds them into
# $1/bin/fuzz/. $1: build folder.
build_fuzz_targets() {
  local dir=$1
  cmake -S "$ROOT" -B "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DFISCADESK_FUZZ=ON \
    -DFISCADESK_BUILD_CLIENT=OFF -DFISCADESK_BUILD_SERVER=OFF -DFISCADESK_BUILD_TESTS=OFF
  cmake --build "$dir" --parallel "$(nproc)" --target fuzz_targets
}
