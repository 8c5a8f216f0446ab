#!/usr/bin/env bash
# check-install-layout.sh BUILD [qt-free] [python]: `cmake --install` into a scratch folder puts
# every file where a Linux desktop, man and Debian's python3 look for it, and nothing that would
# be a stray library.
set -euo pipefail
build=$1
shift
qt_free=false
python=false
for kind in "$@"; do
    case $kind in
        qt-free) qt_free=true ;;
        python) python=true ;;
        "") ;;  # a kind the build does not have
        *) echo "unknown build kind: $kind" >&2; exit 2 ;;
    esac
done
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
if ! $qt_free; then
    expected+=(
        bin/velcor
        share/man/man1/velcor.1.gz
        share/applications/org.example.velcor.Velcor.desktop
        share/metainfo/org.example.velcor.Velcor.metainfo.xml
        share/icons/hicolor/48x48/apps/velcor.png
        share/icons/hicolor/scalable/apps/velcor.svg
    )
fi
if $python; then
    module=lib/python3/dist-packages/velcor
    expected+=(
        "$module/_velcor.$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("SOABI"))').so"
        "$module/__init__.py"
        "$module/_errors.py"
        "$module/dask/__init__.py"
        "$module/dask/__main__.py"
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
# The units are linked into the programs and the module; nothing else is installed.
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
# The installed module is the one Debian's python3 imports from there, and it works.
if $python; then
    PYTHONPATH=$root/lib/python3/dist-packages /usr/bin/python3 -c '
import sys, velcor
assert velcor.__file__.startswith(sys.argv[1]), velcor.__file__
assert velcor.sheet_name("walk.gif") == "walk.dib"
import velcor.dask
' "$root/lib/python3/dist-packages/velcor/" || { echo "the installed module does not import" >&2; status=1; }
fi
# The pages unpack and read as manual pages.
for page in "$root"/share/man/man1/*.1.gz; do
    gzip -dc "$page" | head -1 | grep -q '^\.TH ' || { echo "not a man page: $page" >&2; status=1; }
done
[ $status -eq 0 ] && echo "installed: ${#expected[@]} files"
exit $status
