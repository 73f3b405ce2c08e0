#!/usr/bin/env bash
# Runs the Linux build and the Windows build (under wine) of both programs on the same maps
# with the same options and compares what they leave: every output file (T3D files, sheets)
# byte for byte, the console text (the Windows one must be the Linux one with CR LF line
# ends; for tarvelon-kit standard output and standard error apart) and the exit status.
#
#   tools/compare_windows.sh [LINUX_BUILD_DIR [WINDOWS_EXE [WINDOWS_KIT_EXE]]]
#
# LINUX_BUILD_DIR (default build) holds tarvelon, tarvelon-kit and tools/make_map; WINDOWS_EXE
# defaults to build-win/tarvelon.exe, WINDOWS_KIT_EXE to the tarvelon-kit.exe beside it. The maps: the sample map and ../shared/corpus/progs_dump/*.bsp when
# that folder is there. WINEPREFIX, when set, is used as it is; otherwise a fresh one is made
# in a temporary folder and removed at the end. KEEP=1 keeps the scratch folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
linux_build="$(cd "${1:-$root/build}" && pwd)"
windows_exe="$(realpath "${2:-$root/build-win/tarvelon.exe}")"
windows_kit="$(realpath "${3:-$(dirname "$windows_exe")/tarvelon-kit.exe}")"
linux_exe="$linux_build/tarvelon"
linux_kit="$linux_build/tarvelon-kit"
make_map="$linux_build/tools/make_map"
for f in "$linux_exe" "$linux_kit" "$make_map" "$windows_exe" "$windows_kit"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "compare_windows: $f is missing: build it first" >&2; exit 2; }
done
command -v wine >/dev/null || { echo "compare_windows: wine is not installed" >&2; exit 2; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tarvelon-compare.XXXXXX")"
own_prefix=0
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$scratch/wineprefix"
  own_prefix=1
fi
cleanup() {
  if [ "$own_prefix" = 1 ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ "${KEEP:-0}" = 1 ]; then echo "compare_windows: scratch kept in $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

# A persistent server makes every start after the first quick (it fails when one already
# runs for the prefix; that one serves). Its output goes nowhere: it would outlive this
# script's pipes. The first start makes the prefix and takes a while.
wineserver -p </dev/null >/dev/null 2>&1 || true
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >/dev/null 2>&1

# A 32-bit value, given as 8 hex digits, written little-endian at a byte offset of a file.
put32() {  # file offset hex
  local h="$3"
  printf "\\x${h:6:2}\\x${h:4:2}\\x${h:2:2}\\x${h:0:2}" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
lump_offset() {  # file lump
  od -An -t d4 -j $((4 + 8 * $2)) -N 4 "$1" | tr -d ' '
}

maps=()
"$make_map" sample "$scratch/sample.bsp" >/dev/null
maps+=("$scratch/sample.bsp")
# The sample with infinite and NaN bounds and vertices: the C libraries spell those apart
# (mingw's printf drops the sign of a NaN), the program must not. inf - inf is the negative NaN.
cp "$scratch/sample.bsp" "$scratch/nonfinite.bsp"
models="$(lump_offset "$scratch/nonfinite.bsp" 14)"
vertices="$(lump_offset "$scratch/nonfinite.bsp" 3)"
put32 "$scratch/nonfinite.bsp" $((models + 0)) 7F800000   # model 0: mins.x +inf
put32 "$scratch/nonfinite.bsp" $((models + 12)) 7F800000  # maxs.x +inf
put32 "$scratch/nonfinite.bsp" $((models + 16)) FFC00000  # maxs.y -nan
put32 "$scratch/nonfinite.bsp" $((models + 8)) FF800000   # mins.z -inf
put32 "$scratch/nonfinite.bsp" $((models + 76)) 7FC00001  # model 1: maxs.x +nan
put32 "$scratch/nonfinite.bsp" $((vertices + 0)) FFC00000  # vertex 0: (-nan, +nan, +inf)
put32 "$scratch/nonfinite.bsp" $((vertices + 4)) 7FC00000
put32 "$scratch/nonfinite.bsp" $((vertices + 8)) 7F800000
put32 "$scratch/nonfinite.bsp" $((vertices + 12)) FF800000  # vertex 1: x -inf
maps+=("$scratch/nonfinite.bsp")
corpus="$root/../shared/corpus/progs_dump"
if [ -d "$corpus" ]; then
  for m in "$corpus"/*.bsp; do [ -f "$m" ] && maps+=("$(realpath "$m")"); done
else
  echo "compare_windows: no corpus at $corpus, comparing the sample map only"
fi

# Each run: the program, then its options; the map's name comes last.
runs=("tarvelon -l" "tarvelon -a" "tarvelon -a -t -w -f -i -s 2"
      "tarvelon-kit convert"
      "tarvelon-kit convert -o out --textures --texture-names --water --inside-out --no-mirror --scale 2 --max-vertices 8"
      "tarvelon-kit models" "tarvelon-kit models --json" "tarvelon-kit sheet")

# One case: the map symlinked into a folder of its own per platform and run there on its
# plain name, since the programs name their outputs after the input path. The classic
# program writes every message to standard output; what wine itself says on standard error
# is dropped. The kit's standard error is its own and compared too.
run_case() {  # map run case_dir
  local map="$1" dir="$3" name program options
  program="${2%% *}"
  options="${2#"$program"}"
  name="$(basename "$map")"
  mkdir -p "$dir/linux" "$dir/windows"
  ln -s "$map" "$dir/linux/$name"
  ln -s "$map" "$dir/windows/$name"
  local linux="$linux_exe" windows="$windows_exe" linux_errors=/dev/stderr windows_errors=/dev/null
  if [ "$program" = tarvelon-kit ]; then
    linux="$linux_kit" windows="$windows_kit" linux_errors="$dir/linux.errors" windows_errors="$dir/windows.errors"
  fi
  local status=0
  # Appended, not truncated: /dev/stderr may be the caller's log file.
  # shellcheck disable=SC2086  # the options are split on purpose
  (cd "$dir/linux" && "$linux" $options "$name" </dev/null >"$dir/linux.console" 2>>"$linux_errors") || status=$?
  echo "$status" >"$dir/linux.status"
  status=0
  # shellcheck disable=SC2086
  (cd "$dir/windows" && wine "$windows" $options "$name" </dev/null >"$dir/windows.console" 2>>"$windows_errors") || status=$?
  # Under load wine now and then fails to start a process: status 1, no output on either stream
  # but wine's own "wine client error" lines, nothing made. That run is tried once more; a real
  # fault gives the same result the second time. (The kit's own failures say why on standard
  # error, so they are never taken for this.)
  if [ "$status" = 1 ] && [ ! -s "$dir/windows.console" ] && [ "$(ls "$dir/windows" | wc -l)" = 1 ] &&
    { [ "$windows_errors" = /dev/null ] || [ ! -s "$windows_errors" ] ||
      ! grep -qv '^wine client error:' "$windows_errors"; }; then
    status=0
    [ "$windows_errors" = /dev/null ] || : >"$windows_errors"
    # shellcheck disable=SC2086
    (cd "$dir/windows" && wine "$windows" $options "$name" </dev/null >"$dir/windows.console" 2>>"$windows_errors") || status=$?
  fi
  echo "$status" >"$dir/windows.status"
}

# The Windows text must be the Linux text with every LF as CR LF: no bare LF, no other CR.
compare_text() {  # what linux_file windows_file
  if ! sed 's/$/\r/' "$2" | cmp -s - "$3"; then
    if tr -d '\r' <"$3" | cmp -s - "$2"; then
      echo "$1: same text, but not every line of the Windows one ends in CR LF"
    else
      echo "$1 differs:"
      diff <(cat -A "$2") <(tr -d '\r' <"$3" | cat -A) | head -10 || true
    fi
  fi
}

# Prints nothing when the two runs agree, else one line per difference.
compare_case() {  # case_dir
  local dir="$1"
  if ! cmp -s "$dir/linux.status" "$dir/windows.status"; then
    echo "exit status $(cat "$dir/linux.status") on Linux, $(cat "$dir/windows.status") on Windows"
  fi
  compare_text console "$dir/linux.console" "$dir/windows.console"
  if [ -f "$dir/linux.errors" ]; then compare_text "standard error" "$dir/linux.errors" "$dir/windows.errors"; fi
  local linux_files windows_files
  linux_files="$(find "$dir/linux" -type f -printf '%P\n' | sort)"
  windows_files="$(find "$dir/windows" -type f -printf '%P\n' | sort)"
  if [ "$linux_files" != "$windows_files" ]; then
    echo "different output files:"
    diff <(echo "$linux_files") <(echo "$windows_files") | head -10 || true
  fi
  local f where
  while IFS= read -r f; do
    if [ -z "$f" ] || [ ! -f "$dir/windows/$f" ]; then continue; fi
    if ! where="$(cmp "$dir/linux/$f" "$dir/windows/$f" 2>&1)"; then
      echo "$f differs:${where##*differ:}"
    fi
  done <<<"$linux_files"
}

passed=0
failed=0
files=0
n=0
for map in "${maps[@]}"; do
  for run in "${runs[@]}"; do
    n=$((n + 1))
    dir="$scratch/case$n"
    run_case "$map" "$run" "$dir"
    report="$(compare_case "$dir")"
    count="$(find "$dir/linux" -type f | wc -l)"
    files=$((files + count))
    if [ -z "$report" ]; then
      passed=$((passed + 1))
      [ "${KEEP:-0}" = 1 ] || rm -rf "$dir"
    else
      failed=$((failed + 1))
      echo "FAILED: $run $(basename "$map")"
      sed 's/^/  /' <<<"$report" | head -12
    fi
  done
done

echo "compare_windows: ${#maps[@]} maps x ${#runs[@]} runs, $files output files compared"
echo "compare: $passed passed, $failed failed"
[ "$failed" = 0 ]
