#!/usr/bin/env bash
# Draws the about box's two pictures, our own artwork, as 24-bit Windows bitmaps:
#   Image1.bmp       48 x 48, the program's icon: a ball above a strip of three frames
#   ProgramIcon.bmp 163 x 62, the logo: a film strip whose four frames show a bouncing ball
# and the icon once more for the desktop's menus:
#   velcor.png       48 x 48, Image1.bmp with the fuchsia transparent
#   velcor.svg       the same shapes as a drawing, without the fuchsia
# Both bitmaps stand on fuchsia, the colour of their bottom-left pixel, which the box leaves out
# when it draws them transparent. Nothing else in them is fuchsia, and drawing is done without
# antialiasing, so no edge pixel is a mix of fuchsia and a picture colour.
# The outputs are committed; run this again only to change the artwork.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert

key='#FF00FF'
ink='#1F3A68'      # navy body
film='#2B3A55'     # film strip
hole='#C9D2E3'     # sprocket holes
sky='#E8F1FB'      # frame background
ground='#5FA84A'   # the floor in each frame
ball='#F28C28'     # the ball
shine='#FFF4E0'    # its highlight

# Each shape is drawn twice: as ImageMagick draw operations into $ops for the bitmaps, and as
# SVG elements into $svg for the scalable icon. ImageMagick's coordinates name pixels (their
# centres), SVG's name the corners between them, hence the +1 in sizes and +0.5 in centres.
ops=""
svg=""
rect() {
    local fill=$1 x0=$2 y0=$3 x1=$4 y1=$5
    ops+="-fill '$fill' -draw 'rectangle $x0,$y0 $x1,$y1' "
    svg+="  <rect x=\"$x0\" y=\"$y0\" width=\"$((x1 - x0 + 1))\" height=\"$((y1 - y0 + 1))\" fill=\"$fill\"/>"$'\n'
}
roundrect() {
    local fill=$1 x0=$2 y0=$3 x1=$4 y1=$5 r=$6
    ops+="-fill '$fill' -draw 'roundrectangle $x0,$y0 $x1,$y1 $r,$r' "
    svg+="  <rect x=\"$x0\" y=\"$y0\" width=\"$((x1 - x0 + 1))\" height=\"$((y1 - y0 + 1))\" rx=\"$r\" fill=\"$fill\"/>"$'\n'
}
circle() {
    local fill=$1 cx=$2 cy=$3 r=$4
    ops+="-fill '$fill' -draw 'circle $cx,$cy $((cx + r)),$cy' "
    svg+="  <circle cx=\"$cx.5\" cy=\"$cy.5\" r=\"$r.5\" fill=\"$fill\"/>"$'\n'
}

# One frame of the strip: the frame at x0,y0 of size w x h, with a ball of radius r whose
# centre is cy pixels below the frame's top, and a floor of height f.
frame() {
    local x0=$1 y0=$2 w=$3 h=$4 cy=$5 r=$6 f=$7
    local x1=$((x0 + w - 1)) y1=$((y0 + h - 1)) cx=$((x0 + w / 2))
    rect "$sky" "$x0" "$y0" "$x1" "$y1"
    rect "$ground" "$x0" "$((y1 - f + 1))" "$x1" "$y1"
    circle "$ball" "$cx" "$((y0 + cy))" "$r"
    rect "$shine" "$((cx - r / 2))" "$((y0 + cy - r / 2))" "$((cx - r / 2 + 1))" "$((y0 + cy - r / 2))"
}

# The logo: a strip from 2,4 to 160,57 with sprocket holes along both edges and four frames of
# 32 x 32; the ball falls, touches the floor and rises again.
ops=""
roundrect "$film" 2 4 160 57 5
for x in $(seq 7 10 153); do
    rect "$hole" "$x" 7 $((x + 4)) 10
    rect "$hole" "$x" 51 $((x + 4)) 54
done
left=8
for cy in 8 16 24 14; do
    frame "$left" 15 32 32 "$cy" 6 5
    left=$((left + 38))
done
eval "$convert -size 163x62 xc:'$key' +antialias $ops \
    -alpha off -type TrueColor -depth 8 BMP3:ProgramIcon.bmp"

# The icon: a navy tile, a large ball in its upper half, and below it a strip of three frames.
ops=""
svg=""
roundrect "$ink" 2 2 45 45 6
circle "$ball" 23 14 9
rect "$shine" 19 9 21 10
rect "$film" 5 26 42 41
left=7
for cy in 3 6 4; do
    frame "$left" 28 10 12 "$cy" 2 2
    left=$((left + 12))
done
eval "$convert -size 48x48 xc:'$key' +antialias $ops \
    -alpha off -type TrueColor -depth 8 BMP3:Image1.bmp"

# The same icon as a drawing, for desktops that show icons larger than 48 x 48.
{
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">'
    printf '%s' "$svg"
    echo '</svg>'
} >velcor.svg

# The program's icon for the desktop's menus: the same 48 x 48 picture with the fuchsia left
# out, as a PNG with alpha, without the time stamps that would change it on every run.
$convert Image1.bmp -transparent "$key" -strip -define png:exclude-chunks=date,time \
    PNG32:velcor.png
