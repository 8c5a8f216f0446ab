#!/usr/bin/env bash
# Composed sprite sheets against ImageMagick, in the same run, for every corpus GIF:
#  - a composed PNG sheet (velcor-cli --frames composed) against
#    `convert X.gif -coalesce +append PNG32:out.png`: time, ratio (goal: 5x or more) and the
#    two file sizes (goal: ours no more than 10% larger);
#  - a composed 24-bit sheet against the raw strip of the same file (goal: at most 1.3x);
#  - the composed 24-bit sheet's peak memory beside what it should need: the decoded frames at
#    one byte a pixel, one screen of RGBA pixels and one 256 KiB band of the sheet, above
#    what every run of velcor-cli holds (its raw strip of a 1 x 1 GIF); and the PNG sheet's,
#    whose compression holds about 2 MiB more a thread.
# Each pair runs interleaved (one, the other, one, ...); the times are medians of the wall
# clock, and the ratios are given for the processor time too, which a busy machine disturbs
# less.
# Usage: bench/sheet-vs-imagemagick.sh BUILD_DIR [GIF...]   (default: the corpus)
set -euo pipefail
build=$(realpath "${1:-build-bench}")
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="$root/../shared/corpus"
cli="$build/cli/velcor-cli"
convert=/usr/bin/convert
runs="$root/bench/interleaved-runs.py"
export MAGICK_CONFIGURE_PATH="$root/bench/imagemagick"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -gt 0 ]; then
    files=("$@")
else
    files=("$corpus"/*.gif)
    noise="$build/corpus/noise-1920x1080x30.gif"
    [ -f "$noise" ] && files+=("$noise")
fi

peak_mb() {
    /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null 2>&1
    echo $(( $(cat "$work/peak.txt") / 1024 ))
}

# What a composed sheet should hold, in MB, from the GIF's description.
model_mb() {
    "$cli" info --json "$1" | python3 -c '
import json, sys
gif = json.load(sys.stdin)
frames = sum(f["width"] * f["height"] for f in gif["frames"])
screen = gif["width"] * gif["height"] * 4
print((frames + screen + (256 << 10)) >> 20)'
}

# What every run holds: the raw strip of a GIF of one pixel.
printf 'GIF89a\1\0\1\0\200\0\0\0\0\0\377\377\377,\0\0\0\0\1\0\1\0\0\2\2D\1\0;' >"$work/pixel.gif"
base=$(peak_mb "$cli" convert -q -f -o "$work/pixel.dib" "$work/pixel.gif")

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peak: the composed 24-bit sheet's peak memory less ${base} MB that every run holds;"
echo "png peak: the composed PNG sheet's; model: decoded frames + one screen + one band"
printf '%-26s %10s %10s %6s %6s %8s %8s %6s %9s %9s %6s %6s %6s %9s %6s\n' file velcor-png \
    imagemagick ratio cpu "png KB" "im KB" size raw-dib composed "c/raw" cpu peak "png peak" model
for gif in "${files[@]}"; do
    name=$(basename "$gif")
    cp "$gif" "$work/$name"
    in="$work/$name"
    # Small files run in a few milliseconds, where one slow run in five moves the median.
    rounds=5
    [ "$(stat -c %s "$in")" -lt 100000 ] && rounds=21
    "$runs" --rounds "$rounds" velcor "$cli convert -q -f --frames composed -o $work/v.png $in" \
        imagemagick "$convert $in -coalesce +append PNG32:$work/im.png" >"$work/png.json"
    "$runs" --rounds 7 raw "$cli convert -q -f -o $work/raw.dib $in" \
        composed "$cli convert -q -f --frames composed -o $work/c.dib $in" >"$work/dib.json"
    peak=$(( $(peak_mb "$cli" convert -q -f --frames composed -o "$work/c.dib" "$in") - base ))
    png_peak=$(( $(peak_mb "$cli" convert -q -f --frames composed -o "$work/v.png" "$in") - base ))
    model=$(model_mb "$in")
    python3 - "$work" "$name" "$peak" "$png_peak" "$model" <<'PY'
import json, os, sys
work, name, peak, png_peak, model = sys.argv[1:]
png = json.load(open(os.path.join(work, "png.json")))
dib = json.load(open(os.path.join(work, "dib.json")))
v, m = png["velcor"], png["imagemagick"]
vs, ms = os.path.getsize(os.path.join(work, "v.png")), os.path.getsize(os.path.join(work, "im.png"))
r, c = dib["raw"], dib["composed"]
print(f"{name:<26} {v['wall']*1000:8.1f}ms {m['wall']*1000:8.1f}ms "
      f"{m['wall']/v['wall']:5.1f}x {m['cpu']/v['cpu']:5.1f}x {vs>>10:8} {ms>>10:8} {vs/ms:6.2f} "
      f"{r['wall']*1000:7.1f}ms {c['wall']*1000:7.1f}ms {c['wall']/r['wall']:6.2f} "
      f"{c['cpu']/r['cpu']:6.2f} {peak:>4}MB {png_peak:>7}MB {model:>4}MB")
PY
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
