#!/usr/bin/env bash
# Composed sprite sheets against ImageMagick, in the same run, for every corpus GIF:
#  - a composed PNG sheet (velcor-cli --frames composed) against
#    `convert X.gif -coalesce +append PNG32:out.png`: time, ratio (goal: 5x or more) and the
#    two file sizes (goal: ours no more than 10% larger);
#  - a composed 24-bit sheet against the raw strip of the same file (goal: at most 1.3x);
#  - the composed PNG sheet's peak memory beside what it should need: the decoded frames at
#    one byte a pixel, one screen of RGBA pixels and one 4 MiB band of the sheet.
# Usage: bench/sheet-vs-imagemagick.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build-bench}")
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="$root/../shared/corpus"
cli="$build/cli/velcor-cli"
convert=/usr/bin/convert
export MAGICK_CONFIGURE_PATH="$root/bench/imagemagick"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$corpus"/*.gif)
noise="$build/corpus/noise-1920x1080x30.gif"
[ -f "$noise" ] && files+=("$noise")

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
print((frames + screen + (4 << 20)) >> 20)'
}

printf '%-26s %10s %10s %6s %10s %10s %6s %9s %9s %6s %6s %6s\n' file velcor-png imagemagick \
    ratio "png KB" "im KB" size raw-dib composed "c/raw" "peak" "model"
for gif in "${files[@]}"; do
    name=$(basename "$gif")
    cp "$gif" "$work/$name"
    in="$work/$name"
    hyperfine -N --style none --warmup 1 --min-runs 3 --export-json "$work/png.json" \
        -n velcor "$cli convert -q -f --frames composed -o $work/v.png $in" \
        -n imagemagick "$convert $in -coalesce +append PNG32:$work/im.png" >/dev/null 2>&1
    hyperfine -N --style none --warmup 1 --min-runs 5 --export-json "$work/dib.json" \
        -n raw "$cli convert -q -f -o $work/raw.dib $in" \
        -n composed "$cli convert -q -f --frames composed -o $work/c.dib $in" >/dev/null 2>&1
    peak=$(peak_mb "$cli" convert -q -f --frames composed -o "$work/v.png" "$in")
    model=$(model_mb "$in")
    python3 - "$work" "$name" "$peak" "$model" <<'PY'
import json, os, sys
work, name, peak, model = sys.argv[1:]
def means(file):
    return {x["command"]: x["mean"] for x in json.load(open(os.path.join(work, file)))["results"]}
png, dib = means("png.json"), means("dib.json")
v, m = png["velcor"], png["imagemagick"]
vs, ms = os.path.getsize(os.path.join(work, "v.png")), os.path.getsize(os.path.join(work, "im.png"))
r, c = dib["raw"], dib["composed"]
print(f"{name:<26} {v*1000:8.1f}ms {m*1000:8.1f}ms {m/v:5.1f}x {vs>>10:10} {ms>>10:10} "
      f"{vs/ms:5.2f} {r*1000:7.1f}ms {c*1000:7.1f}ms {c/r:5.2f} {peak:>4}MB {model:>4}MB")
PY
done
