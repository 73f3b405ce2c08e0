#!/usr/bin/env bash
# One digest line per map and kit command: the md5 of every file written, of stdout, stderr
# and the exit status. Two builds that print the same lines behave the same on every map tried.
#   tools/kit_digest.sh TARVELON-KIT MAKE_MAP [MAP.bsp ...]   (default: the shared corpus)
set -euo pipefail
kit=$(realpath "$1"); make_map=$(realpath "$2"); shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
maps=("$@")
[ ${#maps[@]} -gt 0 ] || maps=("$root"/../shared/corpus/*/*.bsp)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$make_map" mid "$work/mid.bsp" >/dev/null
maps+=("$work/mid.bsp")
runs=("convert in.bsp" "convert --scale 2 --no-mirror --water --inside-out in.bsp"
      "map in.bsp" "map --scale 2 --no-mirror -o out.t3d in.bsp" "models in.bsp" "models --json in.bsp"
      "sheet in.bsp" "sheet --same-scale in.bsp" "textures in.bsp" "textures --format pcx in.bsp"
      "map --editor ue5 in.bsp" "map --editor ue4 --scale 2 --no-mirror -o out.t3d in.bsp")
for map in "${maps[@]}"; do
  for run in "${runs[@]}"; do
    mkdir "$work/out"; cp "$map" "$work/out/in.bsp"
    # shellcheck disable=SC2086
    status=0; (cd "$work/out" && "$kit" $run >stdout.txt 2>stderr.txt) || status=$?
    rm "$work/out/in.bsp"
    # The time a run took is not part of the output.
    sed -i -E 's/; [0-9.]+ s$/; T s/' "$work/out/stdout.txt"
    # Every T3D file the kit wrote is also read back by check.
    for t3d in $(cd "$work/out" && find . -name '*.t3d' | sort); do
      (cd "$work/out" && "$kit" check "$t3d" >>check.txt 2>&1 || echo "check $?" >>check.txt)
    done
    # The folder's own name (in the textures script) is not part of the output.
    sum=$(cd "$work/out" && find . -type f | sort | xargs cat | sed "s#$work#WORK#g" | md5sum | cut -d' ' -f1)
    echo "$(basename "$map") [$run] status $status $sum $(find "$work/out" -type f | wc -l) files"
    rm -rf "$work/out"
  done
done
