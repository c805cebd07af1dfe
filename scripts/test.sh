#!/usr/bin/env bash
# The whole test suite: installs what it needs when run as root, builds a
# test build and runs the unit, console-text and end-to-end tests under CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  scripts/install_test_deps.sh
fi
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test
ctest --test-dir build/test --output-on-failure
