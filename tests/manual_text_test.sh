#!/bin/bash
# The manuals as the Windows package renders them (plain ASCII): groff finds a glyph for
# every special character, and the middle dot keeps its two meanings as "." and "*".
# Usage: manual_text_test.sh GROFF DOC_DIR
groff=$1
doc=$2
failed=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for page in "$doc"/tarvelon.1 "$doc"/tarvelon-kit.1; do
    text=$("$groff" -man -Tascii -P-cbou -ww "$page" 2>"$errors")
    if [[ -s $errors ]]; then
        echo "FAIL $(basename "$page"): groff: $(cat "$errors")"
        failed=1
    fi
    if LC_ALL=C grep -q '[^ -~]' <<<"$text"; then
        echo "FAIL $(basename "$page"): a character outside printable ASCII"
        failed=1
    fi
    if [[ $page == *tarvelon-kit.1 ]]; then
        for want in 's = P.S + s0' 'k*M*P' 'TextureU = M*S/k' 'Q.S = -s0' '+-262,144'; do
            if ! grep -qF -- "$want" <<<"$(tr -s ' \n' ' ' <<<"$text")"; then
                echo "FAIL tarvelon-kit.1: '$want' is not in the text"
                failed=1
            fi
        done
    fi
done
[[ $failed == 0 ]] && echo "manual text: both pages plain ASCII"
exit $failed
