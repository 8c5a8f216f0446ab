// Wuffs' GIF decoder, built from its single-file release as a benchmark peer only: no Velcor
// code includes it. The build finds the release under ../shared/peers/wuffs/.
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include "wuffs-v0.4.c"

#include "WuffsGIFPeer.h"

// Frames are decoded to palette indices into one canvas-sized buffer (after the 1024-byte
// palette that indexed buffers start with), as a viewer that keeps indices would.
int64_t WuffsDecodeAllFrames(const uint8_t* data, size_t size) {
    // The decoder's size comes from Wuffs at run time; every exit after this point goes through
    // done, which frees both buffers.
    wuffs_gif__decoder* decoder = (wuffs_gif__decoder*)malloc(sizeof__wuffs_gif__decoder());
    if (!decoder)
        return -1;
    int64_t pixels = -1;
    uint8_t* canvas = NULL;
    wuffs_base__status status =
        wuffs_gif__decoder__initialize(decoder, sizeof__wuffs_gif__decoder(), WUFFS_VERSION,
                                       WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED);
    // The closed flag marks the whole file as present, so a truncated file ends in an error rather
    // than in a wait for more input.
    wuffs_base__io_buffer source = wuffs_base__ptr_u8__reader((uint8_t*)data, size, true);
    wuffs_base__image_config image;
    if (status.repr == NULL)
        status = wuffs_gif__decoder__decode_image_config(decoder, &image, &source);
    if (status.repr != NULL)
        goto done;
    const uint32_t width = wuffs_base__pixel_config__width(&image.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&image.pixcfg);
    // Switches to one byte per pixel (a palette index) so the canvas holds indices rather than
    // colours.
    wuffs_base__pixel_config__set(&image.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    // 1024 bytes of palette (256 entries of 4 bytes) plus one byte per canvas pixel: a 100 x 50
    // canvas takes 1024 + 5000 = 6024 bytes.
    const size_t canvasBytes = 1024 + (size_t)width * height;
    canvas = (uint8_t*)malloc(canvasBytes);
    if (!canvas)
        goto done;
    wuffs_base__pixel_buffer buffer;
    status = wuffs_base__pixel_buffer__set_from_slice(
        &buffer, &image.pixcfg, wuffs_base__make_slice_u8(canvas, canvasBytes));
    if (status.repr != NULL)
        goto done;
    int64_t counted = 0;
    for (;;) {
        wuffs_base__frame_config frame;
        status = wuffs_gif__decoder__decode_frame_config(decoder, &frame, &source);
        // The end-of-data note is the normal finish after the last frame; any other non-null
        // status leaves the result at -1.
        if (status.repr == wuffs_base__note__end_of_data)
            break;
        if (status.repr != NULL)
            goto done;
        // Each frame's own bounds are counted, not the canvas, to match the other decoders'
        // counts.
        const wuffs_base__rect_ie_u32 bounds = wuffs_base__frame_config__bounds(&frame);
        counted += (int64_t)wuffs_base__rect_ie_u32__width(&bounds) *
                   wuffs_base__rect_ie_u32__height(&bounds);
        // SRC blend overwrites the canvas with the frame; no work buffer is passed.
        status = wuffs_gif__decoder__decode_frame(decoder, &buffer, &source,
                                                  WUFFS_BASE__PIXEL_BLEND__SRC,
                                                  wuffs_base__empty_slice_u8(), NULL);
        if (status.repr != NULL)
            goto done;
    }
    pixels = counted;
done:
    free(canvas);
    free(decoder);
    return pixels;
}
