/*
 * Checks three rules of the sprite strip code. The strip file's name is the picture's path with
 * its last extension, if any, replaced by .dib. Layouts too large for pixel memory, or whose width
 * overflows, are refused with EOutOfResources before the strip gets any pixels. A picture with no
 * frames is refused with a fixed message.
 */
#include "strip/SpriteStrip.h"

#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

// "/art.old/walk" shows that a dot in a folder name is not an extension, while a bare ".gif" name
// still counts as one.
TEST(SpriteStripTest, StripFileNameReplacesOnlyTheLastExtensionOfTheName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/sprites/walk.gif", "/sprites/walk.dib"},
        {"/art.old/walk", "/art.old/walk.dib"},
        {"walk.anim.gif", "walk.anim.dib"},
        {"walk", "walk.dib"},
        {"/sprites/.gif", "/sprites/.dib"},
        {"./walk", "./walk.dib"},
    };
    for (const auto& [gif, dib] : cases)
        EXPECT_EQ(StripFileNameFor(gif), dib) << gif;
}

TEST(SpriteStripTest, TooLargeStripsFailBeforeAnythingIsMade) {
    // 24-bit rows are padded to 4 bytes; the limit is 1 GiB of pixel memory.
    const std::vector<TStripLayout> layouts = {
        {1000, 1000, 400},            // 1.2 GB
        {65535, 65535, 65535},        // the width overflows 32 bits
        {4, 1, 0x7FFFFFFF / 4 + 1},   // the width just past the largest int
    };
    for (const TStripLayout& layout : layouts) {
        TGIFImage picture;
        TDIB strip;
        EXPECT_THROW(PrepareStrip(strip, layout, picture), EOutOfResources);
        // The strip must still be empty after the throw, so a refused layout leaves nothing half
        // built.
        EXPECT_TRUE(strip.Empty());
    }
}

TEST(SpriteStripTest, PictureWithoutFramesIsRefusedWithAClearMessage) {
    TGIFImage picture;
    TDIB strip;
    try {
        BuildStrip(strip, picture);
        FAIL() << "no error";
    } catch (const EInvalidGraphicOperation& error) {
        EXPECT_EQ(error.Message(), "The GIF picture has no frames");
    }
}
