#!/usr/bin/env bash
# Builds the tool (Release) and packs the bundled example into build/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build/native "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBRELVANTOR_BUILD_TESTS=OFF
cmake --build build/native --target brelvantor
mkdir -p build/example
# Names in a list are found from the working folder, so pack from examples/.
cd examples
pack=(../build/native/brelvantor list.txt ../build/example/example.bin ../build/example/example.h)
# The tool speaks Shift-JIS; show it in this terminal's UTF-8 where iconv is at hand.
if command -v iconv >/dev/null; then
  "${pack[@]}" | iconv -f CP932 -t UTF-8
else
  "${pack[@]}"
fi
echo "Packed examples/list.txt into build/example/example.bin and build/example/example.h"
