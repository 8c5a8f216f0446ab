#!/usr/bin/env bash
# Converts every corpus GIF with velcor-cli and, in the same run, makes a horizontal strip of
# the same frames with ImageMagick; prints the median whole-process time of both (runs
# interleaved: velcor, ImageMagick, velcor, ...), their ratio and velcor-cli's peak memory
# (maximum resident set).
#
# Like for like: ImageMagick's "+append" without "-coalesce" places each frame's own rectangle,
# as velcor-cli's raw strip does (the default). When velcor-cli has composed frames
# (--frames composed: each frame as a viewer shows it), that is timed too, against
# "-coalesce +append", which composes the frames the same way; on optimised GIFs (small
# sub-rectangles) only this pair compares whole pictures.
# Usage: bench/cli-vs-imagemagick.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build-bench}")
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="$root/../shared/corpus"
cli="$build/cli/velcor-cli"
convert=/usr/bin/convert
runs="$root/bench/interleaved-runs.py"
export MAGICK_CONFIGURE_PATH="$root/bench/imagemagick"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$corpus"/*.gif)
noise="$build/corpus/noise-1920x1080x30.gif"
if [ ! -f "$noise" ] && [ -z "${VELCOR_BENCH_NO_NOISE:-}" ]; then
    echo "making $noise (once; takes a few minutes)"
    CONVERT=$convert "$corpus/make-synthetic.sh" "$build/corpus" >/dev/null
fi
[ -f "$noise" ] && files+=("$noise")
composed=""
"$cli" convert --help 2>&1 | grep -q -- '--frames' && composed=yes

# Peak memory (maximum resident set) of one run of a command, in MB.
peak_mb() {
    /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null 2>&1
    echo $(( $(cat "$work/peak.txt") / 1024 ))
}

# Starting any process at all takes this long here; both tools pay it on every file.
"$runs" --rounds 20 --warmup 3 true /bin/true >"$work/floor.json"
python3 -c 'import json, sys; wall = json.load(open(sys.argv[1]))["true"]["wall"]
print(f"an empty process (/bin/true) takes {wall * 1000:.1f} ms here")' "$work/floor.json"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

printf '%-28s %-9s %12s %12s %8s %14s\n' file frames velcor-cli imagemagick ratio "velcor peak"
for gif in "${files[@]}"; do
    name=$(basename "$gif")
    cp "$gif" "$work/$name"
    modes=(raw)
    [ -n "$composed" ] && modes+=(composed)
    for mode in "${modes[@]}"; do
        if [ "$mode" = raw ]; then
            velcor="$cli convert -q -f $work/$name -o $work/out.dib"
            magick="$convert $work/$name +append -alpha off BMP3:$work/out.bmp"
        else
            velcor="$cli convert -q -f --frames composed $work/$name -o $work/out.dib"
            magick="$convert $work/$name -coalesce +append -alpha off BMP3:$work/out.bmp"
        fi
        "$runs" --rounds 5 velcor "$velcor" imagemagick "$magick" >"$work/r.json"
        # shellcheck disable=SC2086
        peak=$(peak_mb $velcor)
        python3 - "$work/r.json" "$name" "$mode" "$peak" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
v, m = r["velcor"]["wall"], r["imagemagick"]["wall"]
print(f"{sys.argv[2]:<28} {sys.argv[3]:<9} {v*1000:10.1f}ms {m*1000:10.1f}ms {m/v:7.1f}x"
      f" {sys.argv[4]:>11} MB")
PY
    done
done
