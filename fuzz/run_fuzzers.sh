#!/usr/bin/env bash
# Builds the fuzz targets, writes their seeds and runs them all at once, one process each, for
# SECONDS (default 60). Crashes, sanitizer reports, timeouts and memory blow-ups are minimised
# into fuzz/findings/; the exit status is 1 when there is any.
#   fuzz/run_fuzzers.sh [SECONDS]
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_RUNS (stop each target after this
# many executions, default no limit), JOBS (build jobs, default all cores), FUZZ_SMALL=1 (small
# inputs only: generated seeds without the real maps, every input at most 64 KB, so that a long
# campaign spends its time on many small cases rather than a few large ones).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$(mkdir -p "${FUZZ_BUILD_DIR:-$root/build-fuzz}" && cd "${FUZZ_BUILD_DIR:-$root/build-fuzz}" && pwd)"
runs="${FUZZ_RUNS:--1}"
findings="$root/fuzz/findings"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DTARVELON_FUZZ=ON -DTARVELON_SANITIZE=ON \
  -DTARVELON_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log"
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target load_fuzz kit_convert_fuzz cli_fuzz t3d_check_fuzz entities_fuzz \
  textures_fuzz open_space_fuzz pak_fuzz layouts_fuzz make_seeds make_map >"$build/build.log"

# Seeds are written afresh each run; the corpus directories keep what earlier runs found.
seeds="$build/seeds"
rm -rf "$seeds" "$build/artifacts"
mkdir -p "$seeds/load" "$seeds/kit_convert" "$seeds/cli" "$seeds/t3d_check" "$seeds/entities" "$seeds/textures" \
  "$seeds/open_space" "$seeds/pak" "$seeds/layouts" "$build/corpus/load" "$build/corpus/kit_convert" "$build/corpus/cli" \
  "$build/corpus/t3d_check" "$build/corpus/entities" "$build/corpus/textures" "$build/corpus/open_space" \
  "$build/corpus/pak" "$build/corpus/layouts" "$build/artifacts"
"$build/fuzz/make_seeds" "$seeds/load" "$seeds/cli" "$seeds/t3d_check" "$seeds/textures" "$seeds/pak"
cp "$root"/fuzz/entity_seeds/* "$seeds/entities/"
# Small trees in open_space_fuzz.cpp's byte layout: a room, and a room cut by a slanted plane.
cp "$root"/fuzz/open_space_seeds/* "$seeds/open_space/"
maps="$root/../shared/corpus/progs_dump"
small="${FUZZ_SMALL:-0}"
if [ "$small" = 1 ]; then
  echo "seeds: small inputs only (FUZZ_SMALL=1), the real maps left out"
elif [ -d "$maps" ]; then
  cp "$maps"/*.bsp "$seeds/load/"
  chmod u+w "$seeds/load"/*.bsp
  # Each map's entity text: lump 0's offset and length are the header's bytes 4 to 11.
  for map in "$maps"/*.bsp; do
    read -r offset length < <(od -An -t d4 -j 4 -N 8 "$map")
    dd if="$map" of="$seeds/entities/$(basename "$map" .bsp).txt" iflag=skip_bytes,count_bytes bs=65536 \
      skip="$offset" count="$length" status=none
    # And its texture lump: lump 2's entry is the header's bytes 20 to 27.
    read -r offset length < <(od -An -t d4 -j 20 -N 8 "$map")
    dd if="$map" of="$seeds/textures/$(basename "$map" .bsp).lump" iflag=skip_bytes,count_bytes bs=65536 \
      skip="$offset" count="$length" status=none
  done
  echo "seeds: added $(ls "$maps"/*.bsp | wc -l) maps, their entity texts and texture lumps from $maps"
else
  echo "seeds: $maps not found, generated maps only"
fi
# The kit's conversion takes the same maps; the input's hash picks its settings.
cp "$seeds/load"/* "$seeds/kit_convert/"
cp "$seeds/load"/* "$seeds/layouts/"
# and the sample map in the wider layouts, so that their readers meet hostile bytes directly.
for layout in 30 bsp2 2psb; do "$build/tools/make_map" sample "$seeds/layouts/sample-$layout.bsp" "$layout"; done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

flags=(-timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -max_total_time="$seconds" -runs="$runs")
fuzz() {  # name, -max_len: 3 MB lets the largest real map through whole (1 MB its texture lump), 64 KB a T3D line
          # past the limit, 256 KB a PAK directory of 4,000 entries (the entry limit itself is a unit test's)
  local length="$2"
  if [ "$small" = 1 ] && [ "$length" -gt 65536 ]; then length=65536; fi
  "$build/fuzz/$1_fuzz" "$build/corpus/$1" "$seeds/$1" "${flags[@]}" -max_len="$length" \
    -artifact_prefix="$build/artifacts/$1-" >"$build/$1.log" 2>&1
}
status=0
fuzz load 3145728 & load=$!
fuzz kit_convert 3145728 & kit=$!
fuzz layouts 3145728 & layouts=$!
fuzz cli 4096 & cli=$!
fuzz t3d_check 65536 & t3d=$!
fuzz entities 262144 & entities=$!
fuzz textures 1048576 & textures=$!
fuzz open_space 4096 & open_space=$!
fuzz pak 262144 & pak=$!
wait "$load" || status=1
wait "$kit" || status=1
wait "$cli" || status=1
wait "$t3d" || status=1
wait "$entities" || status=1
wait "$textures" || status=1
wait "$open_space" || status=1
wait "$pak" || status=1
wait "$layouts" || status=1

declare -A maxlen=([load]=3145728 [kit_convert]=3145728 [cli]=4096 [t3d_check]=65536 [entities]=262144 [textures]=1048576 [open_space]=4096 [pak]=262144 [layouts]=3145728)
for name in load kit_convert cli t3d_check entities textures open_space pak layouts; do
  echo "== ${name}_fuzz (log: $build/$name.log)"
  length="${maxlen[$name]}"
  if [ "$small" = 1 ] && [ "$length" -gt 65536 ]; then length=65536; fi
  echo "reproduce: $build/fuzz/${name}_fuzz $build/corpus/$name $seeds/$name ${flags[*]} -max_len=$length"
  grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)' "$build/$name.log" | tail -1 || true
  grep -E '^stat::' "$build/$name.log" || true
  echo "corpus files: $(ls "$build/corpus/$name" | wc -l)"
done

shopt -s nullglob
artifacts=("$build"/artifacts/*)
if [ ${#artifacts[@]} -gt 0 ]; then
  mkdir -p "$findings"
  for a in "${artifacts[@]}"; do
    file="$(basename "$a")"
    target="${file%%-*}"
    echo "finding: $file"
    grep -E 'ERROR|SUMMARY|runtime error|load_fuzz:|kit_convert_fuzz:|cli_fuzz:|t3d_check_fuzz:|entities_fuzz:|textures_fuzz:|open_space_fuzz:|pak_fuzz:|layouts_fuzz:' "$build/$target.log" | head -5 || true
    "$build/fuzz/${target}_fuzz" -minimize_crash=1 -max_total_time=60 -timeout=10 -rss_limit_mb=4096 \
      -exact_artifact_path="$findings/$file.min" "$a" >"$build/minimize-$file.log" 2>&1 || true
    [ -f "$findings/$file.min" ] || cp "$a" "$findings/$file"
  done
  echo "findings in $findings: $(ls "$findings" | tr '\n' ' ')"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "a fuzz target failed without leaving an artifact; see the logs above"
  exit 1
fi
echo "fuzzing: no findings"
