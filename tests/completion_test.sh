#!/usr/bin/env bash
# completion_test.sh COMPLETIONS_DIR [BASH_COMPLETION_SCRIPT]
# Sources each completion file and asks it for the replies to typed command lines, once in
# plain bash and once with bash-completion loaded (its _filedir then lists the files), when
# that script is given and present.
set -u
dir=$(cd "$1" && pwd) || exit 1
framework=${2-/usr/share/bash-completion/bash_completion}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvelon-completion.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir maps
touch a.bsp B.BSP notes.txt out.t3d pic.svg maps/e1m1.bsp

# Prints "pass" or the mismatch; the words are the command line, the last one being completed.
replies() {  # EXPECTED WORD...
    local want
    read -ra want <<<"$1"  # read, not word splitting: -? must not glob
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local function
    function=$(complete -p "$1" 2>/dev/null) || { echo "no completion for $1"; return; }
    function=${function#*-F }
    "${function%% *}" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    local got expected
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
    expected=$(printf '%s\n' "${want[@]}" | LC_ALL=C sort | tr '\n' ' ')
    if [[ $got == "$expected" ]]; then
        echo pass
    else
        echo "got [${got% }], expected [${expected% }]"
    fi
}

check() {  # EXPECTED WORD...: counts into passed and failed
    local result
    result=$(replies "$@")
    if [[ $result == pass ]]; then
        ((++passed))
    else
        ((++failed))
        shift
        echo "FAIL ($mode) '$*': $result"
    fi
}

cases() {
    check '-l -a -e -f -s -i -w -t -h -?' tarvelon -
    check '-l'                  tarvelon -l
    check 'B.BSP a.bsp maps'    tarvelon -l ''
    check 'maps/e1m1.bsp'       tarvelon -a maps/
    check ''                    tarvelon -e ''          # a model number
    check ''                    tarvelon -ex ''         # only the letter after the dash counts
    check 'B.BSP a.bsp maps'    tarvelon -s 2 -e 3 -t ''
    check ''                    tarvelon -a a.bsp ''    # the map has been given

    check 'convert check map models sheet textures gltf pak --help --version' tarvelon-kit ''
    check 'convert check'       tarvelon-kit c
    check '--no-mirror --no-textures --no-texture-names' tarvelon-kit convert --no
    check '--skip-class'        tarvelon-kit convert --sk
    check 'B.BSP a.bsp maps'    tarvelon-kit convert -m 2 --water ''
    check 'maps'                tarvelon-kit convert -o ''
    check 'maps'                tarvelon-kit convert --output-dir = ''
    check ''                    tarvelon-kit convert --scale ''
    check ''                    tarvelon-kit convert --max-vertices = ''
    check 'maps out.t3d'        tarvelon-kit check ''
    check '--max-vertices --help' tarvelon-kit check --
    check ''                    tarvelon-kit check --max-vertices ''
    check '--import-root'       tarvelon-kit gltf --im
    check 'B.BSP a.bsp maps'    tarvelon-kit gltf --scale 2 ''
    check ''                    tarvelon-kit gltf --scale ''
    check '--json --help'       tarvelon-kit models -
    check 'maps/e1m1.bsp'       tarvelon-kit models maps/
    check 'maps pic.svg'        tarvelon-kit sheet -o ''
    check '-o --same-scale --help' tarvelon-kit sheet a.bsp -
    check 'B.BSP a.bsp maps out.t3d' tarvelon-kit sheet -o pic.svg ''
    check '--list-left-out'     tarvelon-kit map --list
    check 'B.BSP a.bsp maps'    tarvelon-kit map --list-left-out ''
    check 'bmp pcx'             tarvelon-kit textures --format ''
    check 'ue1 ue4 ue5'         tarvelon-kit map --editor ''
    check '100 128'             tarvelon-kit map --editor ue5 --texel-scale ''
    check '--content-root'      tarvelon-kit map --con
    check 'maps out.t3d'        tarvelon-kit textures --editor ue5 --map ''
    check '--palette --package' tarvelon-kit textures --pa
    check 'maps'                tarvelon-kit textures -o ''
    check '--import-root'       tarvelon-kit textures --im
    check 'B.BSP a.bsp maps'    tarvelon-kit textures --format pcx ''
    check '--all --help'        tarvelon-kit pak -
    check ''                    tarvelon-kit convert -- -   # after --, only files
}

run() {  # MODE: plain or framework; in a subshell, so that each starts clean
    (
        mode=$1
        passed=0 failed=0
        if [[ $mode == framework ]]; then
            source "$framework" || { echo "FAIL: $framework does not load"; exit 1; }
        fi
        for program in tarvelon tarvelon-kit; do
            source "$dir/$program" || { echo "FAIL ($mode): $dir/$program does not load"; exit 1; }
        done
        cases
        echo "$mode: $passed passed, $failed failed"
        ((failed == 0))
    )
}

status=0
run plain || status=1
if [[ -f $framework ]]; then
    run framework || status=1
else
    echo "framework: skipped ($framework not found)"
fi
exit $status
