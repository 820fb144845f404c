#!/usr/bin/env bash
# Runs the storage benchmarks against their peers and prints their summaries: INI, XML and
# registry LoadAll / SaveAll (in /dev/shm and in a disk folder), the expert building its
# structure from large sources, peak memory of 1,000,000 settings and start-up of 200
# (XML, INI and registry), each against the peer program doing the same work.
# Usage: scripts/bench.sh [ROUNDS] [DISK_FOLDER]
#   ROUNDS       rounds per benchmark (default 9; start-up pairs run 40 times as many)
#   DISK_FOLDER  a folder on a disk (default /var/tmp); the full logs go to build/bench-logs
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}
disk=${2:-/var/tmp}
scripts/deps.sh
scripts/build.sh build
bin=build/bin
logs=build/bench-logs
mkdir -p "$logs"
work=$(mktemp -d "$disk/nw-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/nw-bench.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT

# Prints a benchmark's summary: its output from the line matching $2 on.
summary() { sed -n "/$2/,\$p" "$logs/$1.log"; }

echo "== INI storage (ini_bench)"
NW_BENCH_DIR=$work "$bin/ini_bench" --benchmark_repetitions="$rounds" >"$logs/ini_bench.log"
summary ini_bench '^INI trees'

echo "== XML storage (xml_bench)"
NW_BENCH_DIR=$work "$bin/xml_bench" --benchmark_repetitions="$rounds" >"$logs/xml_bench.log"
summary xml_bench 'rounds; ratio'

echo "== registry (reg_bench)"
for dir in "$shm" "$work"; do
  NW_BENCH_DIR=$dir "$bin/reg_bench" --benchmark_repetitions="$rounds" >"$logs/reg_bench.log"
  summary reg_bench '^Registry storage against'
done

echo "== the expert's structure from sources of many sibling groups (structure_bench)"
for dir in "$shm" "$work"; do
  NW_BENCH_DIR=$dir "$bin/structure_bench" --benchmark_repetitions="$rounds" >"$logs/structure_bench.log"
  summary structure_bench '^In .*rounds: time per group'
done

echo "== endless sources read until the 256 MiB limit stops them (read_limit_bench)"
"$bin/read_limit_bench" --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true \
  >"$logs/read_limit_bench.log"
summary read_limit_bench '^Benchmark'

echo "== peak memory, 1,000,000 settings (the load's addition over the file's size)"
for format in xml ini; do
  "$bin/settings_process" write "$format" "$shm/m.$format" 10000
  "$bin/settings_process" load "$format" "$shm/m.$format" 10000
done
"$bin/settings_process" write reg "$shm/m.db" 10000
"$bin/settings_process" load reg "$shm/m.db" 10000
"$bin/pugixml_process" "$shm/m.xml" 10000
"$bin/simpleini_process" "$shm/m.ini" 10000
"$bin/sqlite_process" write "$shm/pm.db" 10000
"$bin/sqlite_process" "$shm/pm.db" 10000

echo "== start-up, 200 settings (ours / peer)"
for format in xml ini; do "$bin/settings_process" write "$format" "$shm/s.$format" 2; done
"$bin/settings_process" write reg "$shm/s.db" 2
"$bin/sqlite_process" write "$shm/ps.db" 2
# Runs both start-up pairs with our program PROGRAM.
startup_pairs() {
  "$bin/process_pairs" $((rounds * 40)) "$1" load xml "$shm/s.xml" 2 \
    -- "$bin/pugixml_process" "$shm/s.xml" 2
  "$bin/process_pairs" $((rounds * 40)) "$1" load ini "$shm/s.ini" 2 \
    -- "$bin/simpleini_process" "$shm/s.ini" 2
  "$bin/process_pairs" $((rounds * 40)) "$1" load reg "$shm/s.db" 2 \
    -- "$bin/sqlite_process" "$shm/ps.db" 2
}
echo "-- ours from the build tree (its search path is tried first for each of its libraries)"
startup_pairs "$bin/settings_process"
# The peers' libraries are installed: the loader finds them in its cache. Ours is found the
# same way when the library's folder is registered with the loader (needs root), as it is
# once installed; the registration is removed again on exit.
if [[ $(id -u) -eq 0 ]]; then
  echo "-- ours found through the loader's cache, as installed"
  libs=$(mktemp -d "$shm/lib.XXXXXX")
  cp -P build/lib/libNwClasses.so* "$libs/"
  conf=/etc/ld.so.conf.d/zz-nwsettings-bench.conf
  trap 'rm -rf "$work" "$shm"; rm -f "$conf"; ldconfig' EXIT
  echo "$libs" >"$conf"
  ldconfig
  startup_pairs "$bin/settings_process_installed"
else
  echo "-- (not root: the start-up with the library found through the loader's cache is skipped)"
fi
