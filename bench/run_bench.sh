#!/usr/bin/env bash
# Reproduces the Performance figures of the README: builds the converter and convert_bench
# twice (the fast number formatter, and snprintf as the baseline), makes the mid-size and the
# largest map once, runs both builds on them and prints the speed-ups.
#   bash bench/run_bench.sh            (REPS=5 for best of five; FAST_BUILD, PRINTF_BUILD: build dirs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fast=${FAST_BUILD:-$root/build-bench}
slow=${PRINTF_BUILD:-$root/build-bench-printf}
reps=${REPS:-3}
jobs=$(nproc)

cmake -S "$root" -B "$fast" -DCMAKE_BUILD_TYPE=Release -DTARVELON_BENCH=ON -DTARVELON_TESTS=OFF \
  -DTARVELON_SANITIZE=OFF -DTARVELON_PRINTF_NUMBERS=OFF >/dev/null
cmake -S "$root" -B "$slow" -DCMAKE_BUILD_TYPE=Release -DTARVELON_BENCH=ON -DTARVELON_TESTS=OFF \
  -DTARVELON_SANITIZE=OFF -DTARVELON_PRINTF_NUMBERS=ON >/dev/null
cmake --build "$fast" -j"$jobs" --target convert_bench make_map >/dev/null
cmake --build "$slow" -j"$jobs" --target convert_bench >/dev/null

# Maps and output on the build's own file system.
maps=$fast/bench-maps
mkdir -p "$maps"
"$fast/tools/make_map" mid "$maps/mid.bsp"
"$fast/tools/make_map" largest "$maps/largest.bsp"

echo "== fast formatter ($fast)"
"$fast/bench/convert_bench" --reps "$reps" --scratch "$fast/bench-scratch" "$maps/mid.bsp" "$maps/largest.bsp" |
  tee "$fast/bench-result.txt"
echo "== snprintf baseline ($slow)"
"$slow/bench/convert_bench" --reps "$reps" --scratch "$slow/bench-scratch" "$maps/mid.bsp" "$maps/largest.bsp" |
  tee "$slow/bench-result.txt"

echo "== speed-up of the fast formatter over snprintf"
awk '
  /^RESULT/ {
    for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    key = v["map"]
    if (FILENAME == ARGV[1]) { fc[key] = v["convert_s"]; fm[key] = v["writer_s"]; fn[key] = v["format_ns"]; order[++n] = key }
    else { sc[key] = v["convert_s"]; sm[key] = v["writer_s"]; sn[key] = v["printf_ns"] }
  }
  END {
    for (i = 1; i <= n; ++i) {
      k = order[i]
      printf "%s: conversion %.2f s -> %.3f s (%.1f times), writer without a file %.3f s -> %.3f s (%.1f times), one number %.1f ns -> %.2f ns (%.1f times)\n",
        k, sc[k], fc[k], sc[k] / fc[k], sm[k], fm[k], sm[k] / fm[k], sn[k], fn[k], sn[k] / fn[k]
    }
  }' "$fast/bench-result.txt" "$slow/bench-result.txt"
rm -f "$maps/mid.bsp" "$maps/largest.bsp"
