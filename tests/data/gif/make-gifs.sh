#!/usr/bin/env bash
# make-gifs.sh [OUTDIR]: makes the GIFs of other encoders that the GIF tests decode and compare
# with giflib's decoding. Needs ImageMagick 6 (convert) and gifsicle; the outputs are committed
# beside this script (they differ slightly between tool versions, which does not matter: the
# tests compare with giflib, not with fixed pixels).
#   interlaced.gif     photo-like 61x47, 256 colours, interlaced (ImageMagick)
#   local-tables.gif   3 frames 40x30, each with its own local colour table (ImageMagick)
#   optimized.gif      8 frames 50x40, transparency, disposal, sub-rectangles with offsets
#                      (ImageMagick, then gifsicle -O2)
#   two-colors.gif     33x19, 2 colours, a comment and a loop extension (ImageMagick)
#   eight-colors.gif   45x23, 8 colours, interlaced by gifsicle
set -euo pipefail
OUT=${1:-$(dirname "$0")}
CONVERT=${CONVERT:-/usr/bin/convert}
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

"$CONVERT" -seed 5 -size 61x47 plasma:fractal -colors 256 -interlace GIF "$OUT/interlaced.gif"

"$CONVERT" -size 40x30 gradient:red-yellow -colors 16 "$W/a.gif"
"$CONVERT" -size 40x30 gradient:blue-green -colors 32 "$W/b.gif"
"$CONVERT" -size 40x30 radial-gradient:white-purple -colors 8 "$W/c.gif"
"$CONVERT" -delay 7 "$W/a.gif" "$W/b.gif" "$W/c.gif" -loop 0 "$OUT/local-tables.gif"

frames=()
for ((i = 0; i < 8; i++)); do
  x=$((5 + i * 4))
  "$CONVERT" -size 50x40 xc:none +antialias -fill '#2060c0' -draw "rectangle 0,30 49,39" \
    -fill '#e03020' -draw "circle $x,15 $((x + 6)),15" -fill white -draw "point $x,15" \
    "$W/f$i.png"
  frames+=("$W/f$i.png")
done
"$CONVERT" -delay 10 -dispose background "${frames[@]}" -loop 0 "$W/anim.gif"
gifsicle -O2 "$W/anim.gif" -o "$OUT/optimized.gif"

"$CONVERT" -size 33x19 gradient:black-white -colors 2 -set comment "made for Velcor's tests" \
  -loop 3 "$OUT/two-colors.gif"

"$CONVERT" -size 45x23 plasma:red-blue -seed 9 -colors 8 "$W/e.gif"
gifsicle --interlace "$W/e.gif" -o "$OUT/eight-colors.gif"

ls -l "$OUT"/*.gif
