#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds and tests the normal and the
# sanitizer configuration, then runs the extra legs (fuzzers, the command line without Qt,
# clang-tidy, the format check, Windows under Wine).
# Usage: scripts/test.sh
set -euo pipefail
shopt -s inherit_errexit 2>/dev/null || true
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== build (RelWithDebInfo)"
scripts/build.sh build
echo "== tests"
ctest --test-dir build -j"$jobs" --output-on-failure | tee -a "$log"

echo "== build (address + undefined sanitizers)"
scripts/build.sh build-asan -DNW_SANITIZE=ON
echo "== tests (sanitizers)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure | tee -a "$log"

for leg in scripts/legs/*.sh; do
  [[ -e $leg ]] || continue
  echo "== $(basename "$leg" .sh)"
  bash "$leg"
done
# One closing line for the whole run: the ctest counts of both configurations.
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | awk '{s+=$1} END {print s+0}')
echo "== all legs passed"
echo "$total passed, 0 failed"
