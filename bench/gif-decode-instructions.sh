#!/usr/bin/env bash
# Instructions per decoded pixel of Velcor, Wuffs and giflib, counted by callgrind inside the
# decoding alone (reading the file and starting the process are not counted). Counts do not
# depend on how busy the machine is, so they compare decoders where timings are noisy.
# Usage: bench/gif-decode-instructions.sh BUILD_DIR [GIF...]   (default: harvesters.gif)
set -euo pipefail
build=$(realpath "${1:-build-bench}")
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$root/../shared/corpus/harvesters.gif")
once="$build/bench/gif_decode_once"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-28s %14s %14s %14s %12s\n' "file (instr/pixel)" Velcor Wuffs giflib Velcor/Wuffs
for gif in "${files[@]}"; do
    declare -A perPixel=()
    for decoder in velcor wuffs giflib; do
        pixels=$(valgrind --tool=callgrind --toggle-collect='*DecodeAllFrames*' \
            --callgrind-out-file="$work/out" "$once" "$decoder" "$gif" 2>/dev/null)
        instructions=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/out")
        perPixel[$decoder]=$(python3 -c "print(f'{$instructions / $pixels:.1f}')")
    done
    printf '%-28s %14s %14s %14s %12s\n' "$(basename "$gif")" "${perPixel[velcor]}" \
        "${perPixel[wuffs]}" "${perPixel[giflib]}" \
        "$(python3 -c "print(f'{${perPixel[velcor]} / ${perPixel[wuffs]}:.2f}')")"
done
