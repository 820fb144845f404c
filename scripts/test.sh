#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds and tests the normal and the
# sanitizer configuration, then runs the extra legs (fuzzers, Windows under Wine).
# Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
echo "== build (RelWithDebInfo)"
scripts/build.sh build
echo "== tests"
ctest --test-dir build -j"$jobs" --output-on-failure

echo "== build (address + undefined sanitizers)"
scripts/build.sh build-asan -DNW_SANITIZE=ON
echo "== tests (sanitizers)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

for leg in scripts/legs/*.sh; do
  [[ -e $leg ]] || continue
  echo "== $(basename "$leg" .sh)"
  bash "$leg"
done
echo "== all tests passed"
