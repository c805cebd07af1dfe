#!/usr/bin/env bash
# Builds both programs (Release), brelvantor and brelvantor-inspect, so that
# `cmake --install build/native` works right after, and packs the bundled
# example into build/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build/native "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBRELVANTOR_BUILD_TESTS=OFF
cmake --build build/native
mkdir -p build/example
# Names in a list are found from the working folder, so pack from examples/.
# The tool speaks the terminal's own code (UTF-8 in a UTF-8 locale).
cd examples
../build/native/brelvantor list.txt ../build/example/example.bin ../build/example/example.h
echo "Packed examples/list.txt into build/example/example.bin and build/example/example.h"
