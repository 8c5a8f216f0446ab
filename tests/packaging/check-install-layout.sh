#!/usr/bin/env bash
# check-install-layout.sh BUILD [qt-free]: `cmake --install` into a scratch folder puts every
# file where a Linux desktop and man look for it, and nothing that would be a stray library.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch" cmake --install "$build" --prefix /usr >/dev/null
root=$scratch/usr

expected=(
    bin/velcor-cli
    share/man/man1/velcor-cli.1.gz
    share/doc/velcor/copyright
    share/doc/velcor/changelog.gz
    share/lintian/overrides/velcor
)
if [ "${2:-}" != qt-free ]; then
    expected+=(
        bin/velcor
        share/man/man1/velcor.1.gz
        share/applications/org.example.velcor.Velcor.desktop
        share/metainfo/org.example.velcor.Velcor.metainfo.xml
        share/icons/hicolor/48x48/apps/velcor.png
        share/icons/hicolor/scalable/apps/velcor.svg
    )
fi
status=0
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || { echo "missing: /usr/$file" >&2; status=1; }
done
for program in velcor velcor-cli; do
    if [ -f "$root/bin/$program" ] && [ ! -x "$root/bin/$program" ]; then
        echo "not executable: /usr/bin/$program" >&2
        status=1
    fi
done
# The units are linked into the programs; nothing else is installed.
extra=$(cd "$root" && find . -type f | sed 's|^\./||' | sort |
    grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
if [ -n "$extra" ]; then
    echo "installed but not expected:" >&2
    echo "$extra" >&2
    status=1
fi
# The icons are what their folders say: 48 x 48 pixels, and a drawing.
icons=$root/share/icons/hicolor
if [ -f "$icons/48x48/apps/velcor.png" ]; then
    kind=$(file -b "$icons/48x48/apps/velcor.png")
    [[ $kind == *"48 x 48"* ]] || { echo "icon is not 48 x 48: $kind" >&2; status=1; }
fi
if [ -f "$icons/scalable/apps/velcor.svg" ]; then
    kind=$(file -b "$icons/scalable/apps/velcor.svg")
    [[ $kind == SVG* ]] || { echo "scalable icon is not SVG: $kind" >&2; status=1; }
fi
# The pages unpack and read as manual pages.
for page in "$root"/share/man/man1/*.1.gz; do
    gzip -dc "$page" | head -1 | grep -q '^\.TH ' || { echo "not a man page: $page" >&2; status=1; }
done
[ $status -eq 0 ] && echo "installed: ${#expected[@]} files"
exit $status
