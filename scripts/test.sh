#!/usr/bin/env bash
# Installs what is missing, checks the house format, builds everything and runs every test;
# then makes the Debian packages from that tree, checks them and runs them unpacked; then the
# Windows host's tests, cross-built and run under Wine; then runs the tests that close
# a service or a screen while a request is in flight under AddressSanitizer and
# UndefinedBehaviorSanitizer, and every fuzz target over its corpus (no fuzzing: scripts/fuzz.sh
# does that). Exits non-zero when any check fails.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/deps.sh"
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" \
  "${PACKAGE_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}" "${WIN32_TEST_PACKAGES[@]}" \
  "${FUZZ_PACKAGES[@]}"

# Every C++ file in the house format.
"$ROOT/scripts/format.sh" --check

# Optimised as for a release but without debug information, which nothing reads here and which
# takes a third of the compile time. The packages below are made from this tree (they are
# stripped in any case).
BUILD=${FISCADESK_BUILD_DIR:-$ROOT/build}
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DFISCADESK_BUILD_CLIENT=ON -DFISCADESK_BUILD_SERVER=ON -DFISCADESK_BUILD_TESTS=ON \
  -DFISCADESK_BUILD_BENCH=ON
(cd "$BUILD" && ctest --output-on-failure --timeout 300 --parallel 2 -LE sanitize)

# The Debian packages, made from the tree just built and tested rather than from a second build,
# checked, then run from a temporary root.
"$ROOT/scripts/package.sh" "$BUILD"
"$ROOT/tests/package/package_test.sh" "$ROOT/dist" "$BUILD"

# The Windows host, cross-built for x86-64 Windows, its tests under Wine on a virtual display
# large enough for the window at 150 %. The build's own Wine prefix is stopped afterwards.
WIN32_BUILD=${FISCADESK_WIN32_BUILD_DIR:-$ROOT/build-win32}
cmake -S "$ROOT/host/win32" -B "$WIN32_BUILD" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/host/win32/mingw-w64-x86_64.cmake"
cmake --build "$WIN32_BUILD" --parallel "$(nproc)"
stop_wine() { WINEPREFIX="$WIN32_BUILD/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
(cd "$WIN32_BUILD" && xvfb-run -a -s "-screen 0 3840x2160x24 -nolisten tcp" \
   ctest --output-on-failure --timeout 300)
stop_wine

SAN=${FISCADESK_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}
# Line tables only: the sanitizers' reports still name file and line, for a quarter less time.
cmake -S "$ROOT" -B "$SAN" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DFISCADESK_SANITIZE=ON -DFISCADESK_BUILD_TESTS=ON -DFISCADESK_BUILD_CLIENT=ON \
  -DFISCADESK_BUILD_SERVER=OFF
cmake --build "$SAN" --parallel "$(nproc)" --target fiscadesk_sanitize_tests
(cd "$SAN" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure --timeout 300 -L sanitize)

# The fuzz targets, built with clang, each run once over every input of its corpus.
FUZZ=${FISCADESK_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
build_fuzz_targets "$FUZZ"
for bin in "$FUZZ"/bin/fuzz/fuzz_*; do
  name=$(basename "$bin")
  "$bin" -runs=0 "$ROOT/tests/fuzz/corpus/${name#fuzz_}" >"$FUZZ/$name.log" 2>&1 \
    || { cat "$FUZZ/$name.log" >&2; echo "$name failed on its corpus" >&2; exit 1; }
done
echo "Fuzz targets: every corpus input passes."
