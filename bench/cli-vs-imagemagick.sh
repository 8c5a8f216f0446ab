#!/usr/bin/env bash
# Converts every corpus GIF with velcor-cli and, in the same run, makes a horizontal strip of
# the same frames with ImageMagick; prints the whole-process time of both, their ratio and
# velcor-cli's peak memory (maximum resident set).
# Usage: bench/cli-vs-imagemagick.sh BUILD_DIR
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
if [ ! -f "$noise" ] && [ -z "${VELCOR_BENCH_NO_NOISE:-}" ]; then
    echo "making $noise (once; takes a few minutes)"
    CONVERT=$convert "$corpus/make-synthetic.sh" "$build/corpus" >/dev/null
fi
[ -f "$noise" ] && files+=("$noise")

# Peak memory (maximum resident set) of one run of a command, in MB.
peak_mb() {
    /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null
    echo $(( $(cat "$work/peak.txt") / 1024 ))
}

# Starting any process at all takes this long here; both tools pay it on every file.
hyperfine -N --style none --warmup 3 --min-runs 20 --export-json "$work/floor.json" /bin/true \
    >/dev/null 2>&1
python3 -c 'import json, sys; mean = json.load(open(sys.argv[1]))["results"][0]["mean"]
print(f"an empty process (/bin/true) takes {mean * 1000:.1f} ms here")' "$work/floor.json"

printf '%-28s %12s %12s %8s %14s\n' file velcor-cli imagemagick ratio "velcor peak"
for gif in "${files[@]}"; do
    name=$(basename "$gif")
    cp "$gif" "$work/$name"
    hyperfine -N --style none --warmup 1 --min-runs 5 --export-json "$work/r.json" \
        -n velcor "$cli convert -q -f $work/$name -o $work/out.dib" \
        -n imagemagick "$convert $work/$name +append -alpha off BMP3:$work/out.bmp" >/dev/null 2>&1
    peak=$(peak_mb "$cli" convert -q -f "$work/$name" -o "$work/out.dib")
    python3 - "$work/r.json" "$name" "$peak" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
v, m = r["velcor"], r["imagemagick"]
print(f"{sys.argv[2]:<28} {v*1000:10.1f}ms {m*1000:10.1f}ms {m/v:7.1f}x {sys.argv[3]:>11} MB")
PY
done
