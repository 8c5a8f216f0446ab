#include "strip/SpriteStrip.h"

#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "gif/GIFBuilder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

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

TEST(SpriteStripTest, AStripEmptiedByAPictureWithoutFramesTakesTheNextPicture) {
    TDIB strip;
    TGIFImage none;
    TMemoryStream emptyGIF;
    const TBytes noFrames = TGIFBuilder().Start(2, 2).Trailer().Bytes();
    emptyGIF.WriteBuffer(noFrames.data(), int64_t(noFrames.size()));
    emptyGIF.SetPosition(0);
    none.LoadFromStream(emptyGIF);
    // The desktop program's way: the fill of an empty strip is refused by its canvas.
    try {
        PrepareStrip(strip, MeasureStrip(none), none);
        FAIL() << "no error";
    } catch (const EInvalidOperation& error) {
        EXPECT_EQ(error.Message(), "Canvas does not allow drawing");
    }

    TGIFImage two;
    TMemoryStream twoGIF;
    const TBytes twoFrames =
        TGIFBuilder().Start(2, 1, 4).Frame(2, 1, {1, 2}).Frame(2, 1, {3, 0}).Trailer().Bytes();
    twoGIF.WriteBuffer(twoFrames.data(), int64_t(twoFrames.size()));
    twoGIF.SetPosition(0);
    two.LoadFromStream(twoGIF);
    const TStripLayout layout = BuildStrip(strip, two);
    EXPECT_EQ(layout.FrameCount, 2);
    EXPECT_EQ(strip.Width(), 4);
    EXPECT_FALSE(strip.Image().PlainMemory());  // sized drawable: no copy on the first drawing
}
