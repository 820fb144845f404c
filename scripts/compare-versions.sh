#!/usr/bin/env bash
# Compares LoadAll and SaveAll of 100,000 settings (bench/load_save_bench.cpp) between an
# earlier revision and the working tree: builds the benchmark of both, runs them in turn,
# ROUNDS rounds in /dev/shm and in a disk folder, and prints per benchmark the median of
# the per-round ratios now / then (below 1: faster now).
# Usage: scripts/compare-versions.sh REVISION [ROUNDS] [DISK_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:?usage: scripts/compare-versions.sh REVISION [ROUNDS] [DISK_FOLDER]}
rounds=${2:-9}
disk=${3:-/var/tmp}
scripts/deps.sh
scripts/build.sh build
then_tree=build/compare-$(git rev-parse --short "$revision")
if [[ ! -d $then_tree ]]; then
  git worktree add --detach "$then_tree" "$revision" >/dev/null
fi
cmake -S "$then_tree" -B "$then_tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$then_tree/build" --target load_save_bench >/dev/null
now_bin=build/bin/load_save_bench
then_bin=$then_tree/build/bin/load_save_bench
results=$(mktemp)
trap 'rm -f "$results"' EXIT

for place in /dev/shm "$disk"; do
  folder=$(mktemp -d "$place/nw-compare.XXXXXX")
  for ((round = 1; round <= rounds; ++round)); do
    # Both contenders in every round, in alternating order.
    if ((round % 2)); then order="now then"; else order="then now"; fi
    for who in $order; do
      bin=$now_bin
      [[ $who == then ]] && bin=$then_bin
      NW_BENCH_DIR=$folder "$bin" --benchmark_format=csv 2>/dev/null |
        awk -F, -v who="$who" -v round="$round" -v place="$place" \
          '$1 ~ /^"BM_/ { gsub(/"/, "", $1); print place, round, $1, who, $3 }' >>"$results"
    done
  done
  rm -rf "$folder"
done

echo "load_save_bench, $rounds rounds; median of per-round ratios now / then ($revision)"
# One ratio per place, benchmark and round, sorted so that each benchmark's ratios follow
# one another in rising order; then the middle one of each, with the lowest and highest.
awk '{ t[$1 " " $3 " " $2, $4] = $5; k[$1 " " $3 " " $2] = 1 }
     END { for (key in k) { split(key, f, " "); print f[1], f[2], t[key, "now"] / t[key, "then"] } }' \
  "$results" | sort -k1,1 -k2,2 -k3,3g |
  awk '{ key = $1 " " $2; if (key != last && last != "") flush(); last = key; v[++n] = $3 }
       function flush() {
         m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
         split(last, f, " "); printf "%-10s %-26s %.3f  (%.3f .. %.3f)\n", f[1], f[2], m, v[1], v[n]; n = 0
       }
       END { if (n) flush() }'
