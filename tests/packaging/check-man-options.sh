#!/usr/bin/env bash
# check-man-options.sh PROGRAM MANPAGE: every option that `PROGRAM --help` lists (-x, --name)
# appears in the manual page source, so the page keeps up with the program's options.
set -euo pipefail
program=$1
page=$2

help=$("$program" --help)
# Options stand after a space, a comma, a bracket or a line start; "velcor-cli" or "24-bit"
# are words, not options.
mapfile -t options < <(grep -oE -- '(^|[[:space:],[|(])--?[[:alpha:]][[:alnum:]-]*' <<<"$help" |
    sed -E 's/^[^-]+//' | sort -u)
[ ${#options[@]} -gt 0 ] || { echo "no options found in '$program --help'" >&2; exit 1; }

# The page as a reader sees it: troff's escaped hyphens and font changes taken out.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
missing=()
for option in "${options[@]}"; do
    grep -qE -- "(^|[^[:alnum:]-])${option}([^[:alnum:]-]|$)" <<<"$text" || missing+=("$option")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "$(basename "$page") does not describe: ${missing[*]}" >&2
    exit 1
fi
echo "$(basename "$page") describes all ${#options[@]} options: ${options[*]}"
