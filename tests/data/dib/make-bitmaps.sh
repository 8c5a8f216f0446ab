#!/usr/bin/env bash
# Makes the bitmaps that the DIB reader is tested against, with ImageMagick 6 as the other
# program, and a plain-text PPM of each as ImageMagick itself reads it. The outputs are
# committed; run this again only to remake them (from this folder: ./make-bitmaps.sh).
#
#   bits1.bmp   1 bit, 2 colours used           bits24.bmp    24 bits
#   bits4.bmp   4 bits, 16 colours used         rle8.bmp      8 bits, run-length encoded
#   bits8.bmp   8 bits, 256 colours used        topdown.bmp   24 bits, rows top-down
#   rose.jpg, grey.jpg: JPEG files for the reader's JPEG branch (colour and one-channel)
#   v5-8.bmp, v5-24.bmp, v5-32.bmp: 8, 24 and 32 bits as ImageMagick writes them by default,
#   with the 124-byte header (the 32-bit one with bit-field masks and an alpha channel)
set -euo pipefail
cd "$(dirname "$0")"
convert=$(command -v convert-im6.q16 || command -v convert)

# A 19 x 11 crop of ImageMagick's built-in rose: odd width, so every bit count pads its rows.
"$convert" rose: -crop 19x11+20+15 +repage source.png
"$convert" source.png -monochrome BMP3:bits1.bmp
"$convert" source.png -colors 16 -compress none BMP3:bits4.bmp
"$convert" source.png -colors 200 -compress none BMP3:bits8.bmp
"$convert" source.png -type TrueColor BMP3:bits24.bmp
"$convert" source.png -colors 200 -compress RLE BMP3:rle8.bmp
# ImageMagick writes bottom-up only: write the picture upside down, then make its height
# negative, which turns it into a top-down file of the picture the right way up.
"$convert" source.png -flip -type TrueColor BMP3:topdown.bmp
printf '\xf5\xff\xff\xff' | dd of=topdown.bmp bs=1 seek=22 conv=notrunc status=none  # -11
"$convert" source.png -quality 90 rose.jpg
"$convert" source.png -colors 200 -compress none BMP:v5-8.bmp
"$convert" source.png -type TrueColor BMP:v5-24.bmp
"$convert" source.png -type TrueColorAlpha BMP:v5-32.bmp
"$convert" source.png -colorspace Gray -quality 90 grey.jpg
rm source.png

for picture in bits1 bits4 bits8 bits24 rle8 topdown v5-8 v5-24 v5-32; do
    "$convert" "$picture.bmp" -compress none "PPM:$picture.ppm"
done
for picture in rose grey; do
    "$convert" "$picture.jpg" -compress none "PPM:$picture.jpg.ppm"
done
