#!/usr/bin/env bash
# velcor-cli convert over many files with one worker and with two (-j 1 against -j 2, runs
# interleaved): 200 small corpus GIFs and 10 large ones. Prints the median wall-clock and
# processor times (user and system of all processes) and their ratios; -j 2 should take at
# most 0.6 of the wall time of -j 1 on an idle machine of two cores, and at most 1.15 of its
# processor time. The load average is printed beside them.
# Usage: bench/cli-parallel.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build-bench}")
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="$root/../shared/corpus"
cli="$build/cli/velcor-cli"
runs="$root/bench/interleaved-runs.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/small" "$work/large" "$work/out"
small=(hat muybridge bricks-dither sprite-64x64x120)
for i in $(seq 0 199); do
    cp "$corpus/${small[$((i % 4))]}.gif" "$work/small/$i.gif"
done
large=(harvesters gifplayer-muybridge screencap-640x360x60)
for i in $(seq 0 9); do
    cp "$corpus/${large[$((i % 3))]}.gif" "$work/large/$i.gif"
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
# "new": every run writes into an emptied folder, as a batch into a fresh folder does;
# "replacing": every run replaces the outputs of the run before (-f). Freeing the replaced
# files' blocks is work of the file system (ext4 without a journal, mounted with discard, waits
# for the disk's discard in it); each worker leaves it to a thread of its own, which with one
# worker runs on the otherwise idle core, so -j 1 gains more from it than -j 2.
printf '%-20s %10s %10s %8s %10s %10s %8s\n' files "-j1 wall" "-j2 wall" ratio "-j1 cpu" "-j2 cpu" ratio
for set in small large; do
    for outputs in new replacing; do
        before=()
        [ "$outputs" = new ] && before=(--before "sh -c 'rm -rf $work/out && mkdir $work/out'")
        "$runs" --rounds 7 "${before[@]}" \
            j1 "$cli convert -q -f -j 1 --out-dir $work/out $(echo "$work/$set"/*.gif)" \
            j2 "$cli convert -q -f -j 2 --out-dir $work/out $(echo "$work/$set"/*.gif)" >"$work/r.json"
        python3 - "$work/r.json" "$set, $outputs" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
w1, w2, c1, c2 = r["j1"]["wall"], r["j2"]["wall"], r["j1"]["cpu"], r["j2"]["cpu"]
print(f"{sys.argv[2]:<20} {w1:9.2f}s {w2:9.2f}s {w2/w1:8.2f} {c1:9.2f}s {c2:9.2f}s {c2/c1:8.2f}")
PY
    done
done
