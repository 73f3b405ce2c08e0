#!/bin/bash
# The kit's commands, in one order, wherever they are listed: its own --help, the manual's
# synopsis and its COMMANDS section, the bash completion and the Debian package's description.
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
exit $failed
