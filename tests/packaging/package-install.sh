#!/usr/bin/env bash
# package-install.sh BUILD SOURCE VERSION: builds the Debian package, checks it with lintian,
# installs it into this machine with apt-get as a user would, runs the installed programs and
# the Python module and removes the package again. Needs root; CI runs it (label "package"), `make test` does not.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
skip=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit $skip
fi
if dpkg-query -W -f='${Status}' velcor 2>/dev/null | grep -q "install ok installed"; then
    echo "velcor is installed on this machine already; this test would replace and remove it" >&2
    exit 1
fi

scratch=$(mktemp -d)
installed=false
cleanup() {
    if $installed; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -o DPkg::Lock::Timeout=600 --purge -y -qq velcor >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

echo "== building the package"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >"$scratch/cpack.log") || { cat "$scratch/cpack.log" >&2; exit 1; }
debs=("$build"/package/velcor_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no velcor_${version}_*.deb made" >&2; exit 1; }
deb=${debs[0]}
dpkg-deb --field "$deb" Package Version Architecture Depends

echo "== lintian (errors fail, warnings are shown)"
lintian --fail-on error --display-info "$deb"

echo "== installing with apt-get"
installed=true
DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends "$deb" >/dev/null

echo "== running the installed programs"
[ "$(command -v velcor-cli)" = /usr/bin/velcor-cli ] || { echo "velcor-cli is not /usr/bin's" >&2; exit 1; }
[ "$(/usr/bin/velcor-cli --version)" = "velcor-cli $version" ]
[ "$(/usr/bin/velcor --version)" = "velcor $version" ]
if ldd /usr/bin/velcor | grep -q "not found"; then
    ldd /usr/bin/velcor >&2
    exit 1
fi

gif=$source/../shared/corpus/sprite-64x64x120.gif
[ -f "$gif" ] || gif=$source/tests/data/gif/optimized.gif  # outside the usual work area
cp "$gif" "$scratch/walk.gif"
(cd "$scratch" && /usr/bin/velcor-cli convert -q walk.gif)
"$build/cli/velcor-cli" convert -q -o "$scratch/built.dib" "$scratch/walk.gif"
cmp "$scratch/walk.dib" "$scratch/built.dib"
echo "converted $(basename "$gif"): $(stat -c %s "$scratch/walk.dib") bytes, as the build's velcor-cli"

# The module imports from Debian's folder for packaged modules, without PYTHONPATH, and its
# sheet is the program's.
if grep -q '^VELCOR_PYTHON:BOOL=ON$' "$build/CMakeCache.txt"; then
    (cd "$scratch" && env -u PYTHONPATH /usr/bin/python3 -c '
import velcor, velcor.dask
assert velcor.__file__ == "/usr/lib/python3/dist-packages/velcor/__init__.py", velcor.__file__
velcor.convert("walk.gif", "module.dib")
')
    cmp "$scratch/walk.dib" "$scratch/module.dib"
    echo "the module converted $(basename "$gif") as velcor-cli does"
fi

# The desktop program starts with a file and keeps running (the capture under way) until it
# is stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/velcor "$scratch/walk.gif" || status=$?
[ $status -eq 124 ] || { echo "velcor ended with $status instead of running" >&2; exit 1; }

echo "== removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -o DPkg::Lock::Timeout=600 --purge -y -qq velcor >/dev/null
installed=false
for file in /usr/bin/velcor /usr/bin/velcor-cli /usr/share/man/man1/velcor-cli.1.gz \
    /usr/share/applications/org.example.velcor.Velcor.desktop \
    /usr/lib/python3/dist-packages/velcor; do
    [ ! -e "$file" ] || { echo "left behind after removal: $file" >&2; exit 1; }
done
echo "package installed, ran and was removed"
