#!/usr/bin/env bash
# One digest line per map and option set: the md5 of every output file and of the console
# text. Two builds that print the same lines write the same bytes on every map tried.
#   tools/output_digest.sh TARVELON MAKE_MAP [MAP.bsp ...]   (default: the shared corpus)
set -euo pipefail
exe=$(realpath "$1"); make_map=$(realpath "$2"); shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
maps=("$@")
[ ${#maps[@]} -gt 0 ] || maps=("$root"/../shared/corpus/progs_dump/*.bsp)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$make_map" mid "$work/mid.bsp" >/dev/null
maps+=("$work/mid.bsp")
option_sets=("-a -t -w" "-a" "-a -f -i -t" "-a -s 7.5 -t -w" "-e 1 -t")
for map in "${maps[@]}"; do
  for opts in "${option_sets[@]}"; do
    mkdir "$work/out"; cp "$map" "$work/out/in.bsp"
    # shellcheck disable=SC2086
    (cd "$work/out" && "$exe" $opts in.bsp >console.txt || true)
    rm "$work/out/in.bsp"
    echo "$(basename "$map") [$opts] $(cd "$work/out" && cat $(ls | sort) | md5sum | cut -d' ' -f1) $(ls "$work/out" | wc -l) files"
    rm -rf "$work/out"
  done
done
