#!/usr/bin/env bash
# Installs, from Debian's packages, what the test suites need. Run as root;
# packages already present are not fetched again.
set -euo pipefail
packages=(cmake ninja-build g++ clang python3 libgtest-dev locales strace)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
