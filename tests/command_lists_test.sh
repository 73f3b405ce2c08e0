#!/bin/bash
# The kit's commands, in one order, wherever they are listed: its own --help, the manual's
# synopsis and its COMMANDS section, the bash completion and the Debian package's description.
# Then each command's options alike in its --help, its part of the manual (its synopsis and
# the options it describes) and its completion, an option named by its long or short spelling;
# and the top level's own options (--help, --version) in its --help, the manual's synopsis and
# the completion.
# Usage: command_lists_test.sh KIT SOURCE_DIR
kit=$1
source_dir=$2
page=$source_dir/doc/tarvelon-kit.1

help_list=$("$kit" --help | sed -n '/^commands:$/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
# Each synopsis line of a command is ".B tarvelon-kit", then ".B <command>".
synopsis_list=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page" |
    awk 'previous == ".B tarvelon-kit" && $1 == ".B" { print $2 } { previous = $0 }')
section_list=$(sed -n '/^\.SH COMMANDS/,/^\.SH /p' "$page" | awk '$1 == ".SS" { print $2 }')
# The words offered after the program's name, options left out.
completion_list=$(grep -o "compgen -W '[^']*--version'" "$source_dir/completions/tarvelon-kit" | head -n 1 |
    sed "s/^compgen -W '//; s/'\$//" | tr ' ' '\n' | grep -v '^-')
# Its indented lines: a command and what it does.
description_list=$(awk '/^  [a-z]/ { print $1 }' "$source_dir/cmake/deb/description")

flat() { tr '\n' ' ' <<<"$1" | sed 's/ $//'; }
if [[ -z $help_list ]]; then
    echo "FAIL: no commands in '$kit --help'"
    exit 1
fi
failed=0
for source in synopsis section completion description; do
    list_name=${source}_list
    if [[ ${!list_name} != "$help_list" ]]; then
        case $source in
        synopsis) where="the manual's SYNOPSIS" ;;
        section) where="the manual's COMMANDS" ;;
        completion) where="completions/tarvelon-kit" ;;
        description) where="cmake/deb/description" ;;
        esac
        echo "FAIL $where lists [$(flat "${!list_name}")], --help [$(flat "$help_list")]"
        failed=1
    fi
done
[[ $failed == 0 ]] && echo "command lists: [$(flat "$help_list")] everywhere"

# One line an option of `--help`: "-o --output" or "--scale".
help_options() {
    "$kit" "$@" --help | sed -n '/^options:$/,/^$/p' |
        sed -nE 's/^ {2,8}(-[a-zA-Z])?(, )?(--[a-z][a-z-]*)?.*/\1 \3/p' | sed -E 's/^ +| +$//g' | grep .
}
# The spellings of options a text names: -x and --long words.
spellings() { grep -oE -- '(^|[^a-zA-Z-])--?[a-zA-Z][a-z-]*' | sed -E 's/^[^-]+//' | sort -u; }
# A command's part of the manual: its synopsis and the tags of what it describes.
manual_options() {
    sed -n "/^\.SS $1\$/,/^\.S[SH] /p" "$page" |
        awk '/^\.PP/ { synopsis = 0 } NR == 1 || synopsis || previous == ".TP" { print } { previous = $0 } NR == 1 { synopsis = 1 }' |
        sed 's/\\-/-/g' | spellings
}
# What the completion offers after the command: the words of its options='...'.
completion_options() {
    awk -v c="    $1)" '$0 == c { on = 1; next } on && /^    [a-z]+\)$/ { exit }
        on && /options=\x27/ { words = 1 } words { print } words && /\x27 *$/ { exit }' \
        "$source_dir/completions/tarvelon-kit" | sed "s/.*options='//; s/'.*//" | spellings
}
# Each spelling set `named` names every option of `options` (one line each) and nothing else.
same_options() {
    local where=$1 options=$2 named=$3 line word found missing= extra=
    while read -r line; do
        [[ -z $line ]] && continue
        found=
        for word in $line; do grep -qxF -- "$word" <<<"$named" && found=1; done
        [[ -z $found ]] && missing+=" $line"
    done <<<"$options"
    for word in $named; do
        grep -qw -- "$word" <<<"$(tr '\n' ' ' <<<"$options" | sed 's/ / /g')" || extra+=" $word"
    done
    if [[ -n $missing || -n $extra ]]; then
        echo "FAIL $where:${missing:+ lacks$missing}${extra:+ names, where --help does not,$extra}"
        return 1
    fi
}
# A command's line of the manual's SYNOPSIS, when it lists options rather than "[options]".
synopsis_options() {
    sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page" |
        awk -v c=".B $1" 'previous == ".B tarvelon-kit" && $0 == c { on = 1 } on && /^\.br/ { exit } on { print } { previous = $0 }' |
        sed 's/\\-/-/g'
}
for command in $help_list; do
    options=$(help_options "$command" | grep -vxE -- '-h --help')
    synopsis=$(synopsis_options "$command")
    if ! grep -q 'options' <<<"$synopsis"; then
        same_options "the manual's SYNOPSIS of $command" "$options" "$(spellings <<<"$synopsis" | grep -vxE -- '-h|--help')" ||
            failed=1
    fi
    same_options "the manual's $command" "$options" "$(manual_options "$command" | grep -vxE -- '-h|--help')" || failed=1
    same_options "completions/tarvelon-kit's $command" "$options" \
        "$(completion_options "$command" | grep -vxE -- '-h|--help')" || failed=1
done
top_options=$(help_options | grep -v -- '-h --help')
top_manual=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page" | awk 'previous == ".B tarvelon-kit" && $1 == ".RB" { print } { previous = $0 }' |
    sed 's/\\-/-/g' | spellings | grep -vxE -- '-h|--help')
top_completion=$(grep -o "compgen -W '[^']*--version'" "$source_dir/completions/tarvelon-kit" | head -n 1 |
    sed "s/^compgen -W '//" | spellings |
    grep -vxE -- '-h|--help')
same_options "the manual's synopsis of the top level" "$top_options" "$top_manual" || failed=1
same_options "completions/tarvelon-kit's top level" "$top_options" "$top_completion" || failed=1
[[ $failed == 0 ]] && echo "options: each command's alike in --help, the manual and the completion"
exit $failed
