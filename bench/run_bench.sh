#!/usr/bin/env bash
# Reproduces the Performance figures of the README: builds the converter, the kit and
# convert_bench three times (the fast build; the plain printf baseline: every number through snprintf and
# every line formed afresh; snprintf with the line caches kept), makes the mid-size and the
# largest map once, runs every build on them and prints the speed-ups.
#   bash bench/run_bench.sh            (REPS=5 for best of five; BENCH_ROOT: where the builds go)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_ROOT:-$root}
reps=${REPS:-3}
jobs=$(nproc)

builds=(build-bench build-bench-printf build-bench-printf-cached)
flags=("-DTARVELON_PRINTF_NUMBERS=OFF -DTARVELON_LINE_CACHES=ON"
       "-DTARVELON_PRINTF_NUMBERS=ON -DTARVELON_LINE_CACHES=OFF"
       "-DTARVELON_PRINTF_NUMBERS=ON -DTARVELON_LINE_CACHES=ON")
for i in "${!builds[@]}"; do
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$out/${builds[$i]}" -DCMAKE_BUILD_TYPE=Release -DTARVELON_BENCH=ON -DTARVELON_TESTS=OFF \
    -DTARVELON_SANITIZE=OFF ${flags[$i]} >/dev/null
  cmake --build "$out/${builds[$i]}" -j"$jobs" --target convert_bench make_map >/dev/null
done

# Maps and output on the build's own file system.
maps=$out/build-bench/bench-maps
mkdir -p "$maps"
"$out/build-bench/tools/make_map" mid "$maps/mid.bsp"
"$out/build-bench/tools/make_map" largest "$maps/largest.bsp"

for b in "${builds[@]}"; do
  echo "== $b"
  "$out/$b/bench/convert_bench" --reps "$reps" --scratch "$out/$b/bench-scratch" "$maps/mid.bsp" "$maps/largest.bsp" |
    tee "$out/$b/bench-result.txt"
done

echo "== speed-up of the fast build over the snprintf builds"
awk '
  /^RESULT/ {
    for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    key = v["map"]
    if (FILENAME == ARGV[1]) { fc[key] = v["convert_s"]; fw[key] = v["writer_s"]; fn[key] = v["format_ns"]; order[++n] = key
                               kc[key] = v["kit_s"]; kp[key] = v["kit_peak_mb"]; fp[key] = v["peak_mb"]
                               kn[key] = v["kit_plain_s"] }
    else if (FILENAME == ARGV[2]) { sc[key] = v["convert_s"]; sw[key] = v["writer_s"]; sn[key] = v["printf_ns"] }
    else { cc[key] = v["convert_s"] }
  }
  END {
    for (i = 1; i <= n; ++i) {
      k = order[i]
      printf "%s: conversion %.2f s -> %.3f s (%.1f times; snprintf with the line caches %.3f s, %.1f times), writer without a file %.3f s -> %.3f s (%.1f times), one number %.1f ns -> %.2f ns (%.1f times)\n",
        k, sc[k], fc[k], sc[k] / fc[k], cc[k], cc[k] / fc[k], sw[k], fw[k], sw[k] / fw[k], sn[k], fn[k], sn[k] / fn[k]
      printf "%s: tarvelon-kit convert --textures --water %.3f s, %.2f times tarvelon -a -t -w (%.3f s); peak memory %.1f MB, classic %.1f MB\n",
        k, kc[k], kc[k] / fc[k], fc[k], kp[k], fp[k]
      printf "%s: tarvelon-kit convert --no-texture-names --water %.3f s, %.2f times tarvelon -a -t -w\n", k, kn[k], kn[k] / fc[k]
    }
  }' "$out/build-bench/bench-result.txt" "$out/build-bench-printf/bench-result.txt" "$out/build-bench-printf-cached/bench-result.txt"
rm -f "$maps/mid.bsp" "$maps/largest.bsp"
