#!/usr/bin/env bash
# Tidy leg of the test command: runs clang-tidy with the checks of .clang-tidy over the
# project's C++ sources (the compile database of build/, which scripts/build.sh writes), in
# parallel, and fails on any finding. Prints how long the leg took.
# TIDY_JOBS sets the number of parallel runs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
database=build/compile_commands.json
[[ -f $database ]] || { echo "$database is missing: run scripts/build.sh build first"; exit 1; }
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
jobs=${TIDY_JOBS:-$(nproc)}
# The project's own sources from the database (nothing generated into build folders).
mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" |
  grep -v -e '/build[^/]*/' | sort -u)
log=$(mktemp)
tidydb=$(mktemp -d)
trap 'rm -rf "$log" "$tidydb"' EXIT
# The database without the GCC-only options that clang-tidy's parser does not know.
sed -e 's/ -fno-gnu-unique//g' "$database" >"$tidydb/compile_commands.json"
status=0
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -n 4 "$tidy" -p "$tidydb" --quiet --warnings-as-errors='*' >"$log" 2>&1 ||
  status=$?
grep -E 'warning:|error:' "$log" | sort -u || true
echo "tidy: ${#sources[@]} sources in $((SECONDS - start))s"
if ((status != 0)); then
  echo "tidy: clang-tidy reported findings"
  exit 1
fi
