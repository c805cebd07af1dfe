#!/usr/bin/env bash
# Runs the benchmark: installs hyperfine, GNU time, gnuplot and the XFS and
# btrfs tools when run as root (only root can mount the loop file systems it
# measures on), builds a Release binary and writes docs/performance.md and
# its chart.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  missing=()
  for package in hyperfine time gnuplot-nox e2fsprogs xfsprogs btrfs-progs cmake ninja-build g++; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi
exec python3 bench/run_benchmark.py "$@"
