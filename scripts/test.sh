#!/usr/bin/env bash
# The whole test suite. Run as root, it first installs what it needs from
# Debian. Then it builds and tests, each under CTest:
#   build/test      the native build: unit, console-text and end-to-end tests
#   build/asan      the same suites with AddressSanitizer and UBSan
#   build/windows   the 32-bit Windows build: the end-to-end tests under Wine
# with the .deb and the Windows .zip made by CPack on the way,
# and last the libFuzzer targets, each for a bounded time (scripts/fuzz.sh).
# The three builds share build/wine, one Wine prefix per ANSI code page.
set -euo pipefail
cd "$(dirname "$0")/.."

# The last line says whether every suite passed, or which step stopped the
# run: a failing step ends the script at once (set -e), and this still runs.
suite="installing the test packages"
report() {
  status=$?
  if [ "$status" = 0 ]; then
    echo "== every test suite passed"
  else
    echo "== FAILED (status $status) in: $suite"
  fi
}
trap report EXIT
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  scripts/install_test_deps.sh
fi

jobs=$(nproc 2>/dev/null || echo 2)
wine_prefixes="-DBRELVANTOR_WINE_PREFIXES=$PWD/build/wine"

suite="native build"
echo "== $suite"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$wine_prefixes"
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$jobs"
(cd build/test && cpack)

suite="native build with AddressSanitizer and UndefinedBehaviorSanitizer"
echo "== $suite"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRELVANTOR_SANITIZE=ON \
  "$wine_prefixes"
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure -j "$jobs"

suite="Windows build under Wine"
echo "== $suite"
command -v i686-w64-mingw32-g++ >/dev/null || { echo "i686-w64-mingw32-g++ not found"; exit 1; }
command -v wine >/dev/null || { echo "wine not found"; exit 1; }
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake "$wine_prefixes"
cmake --build build/windows
ctest --test-dir build/windows --output-on-failure
(cd build/windows && cpack)

suite="fuzzing"
echo "== $suite"
scripts/fuzz.sh
