#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address + undefined sanitizers) and runs each
# for a short time. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DNW_FUZZ=ON
shopt -s nullglob
for target in build-fuzz/bin/fuzz_*; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [[ -d fuzz/corpus/$name ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "-- $name (${seconds}s)"
  set +e
  ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
    "$corpus" >"$corpus.log" 2>&1
  status=$?
  set -e
  tail -n 2 "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
  if [[ $status -ne 0 ]]; then
    echo "$name failed (exit $status)"
    exit 1
  fi
done
