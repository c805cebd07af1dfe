#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, 30 by default) from its committed seed corpus. What a run
# finds is kept in build/fuzz/found/, outside the committed corpus. The
# targets are the folders of tests/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRELVANTOR_FUZZ=ON -DBRELVANTOR_BUILD_TESTS=OFF
cmake --build build/fuzz
targets=()
for corpus in tests/fuzz/corpus/*/; do
  targets+=("$(basename "$corpus")")
done
declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/found/$target"
  build/fuzz/tests/fuzz/${target}_fuzz -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/found/$target-" "build/fuzz/found/$target" \
    "tests/fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1 &
  pids[$target]=$!
done
status=0
for target in "${targets[@]}"; do
  if ! wait "${pids[$target]}"; then
    status=1
    echo "fuzz target $target failed"
  fi
done
for target in "${targets[@]}"; do
  echo "== fuzz $target: $(grep -E '^stat::number_of_executed_units' "build/fuzz/$target.log" || true)"
  if grep -q "ERROR\|deadly signal\|crash-" "build/fuzz/$target.log"; then
    tail -40 "build/fuzz/$target.log"
    status=1
  fi
done
exit $status
