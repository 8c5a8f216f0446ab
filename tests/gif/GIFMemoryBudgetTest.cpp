// The picture's memory budget: reading and decoding check it first, and what a frame gives up
// is given back.
#include "gif/GIFTestSupport.h"
#include "platform/core/Exceptions.h"

namespace {

// count frames of size x size pixels at 8 bits, each with data for one pixel.
TBytes LargeFrames(uint16_t size, int count) {
    TGIFBuilder gif;
    gif.Start(size, size, 256);
    for (int i = 0; i < count; ++i)
        gif.Image(0, 0, size, size).Raw(ImageData(8, EncodeLZW({1}, 8)));
    return gif.Trailer().Bytes();
}

TEST(GIFMemoryBudget, DecodingChecksTheBudgetFirstAndGivesBackWhatIsReleased) {
    // Frames of 1000 x 1000 pixels: 1 MB each when kept, 2 MB while decoded.
    TGIFImage picture;
    picture.SetMemoryBudget(5 << 19);  // 2.5 MiB
    Load(picture, LargeFrames(1000, 3));  // frame 0 is decoded at once
    const int64_t withFrame0 = picture.HeldBytes();
    EXPECT_GT(withFrame0, 1000000);
    EXPECT_LT(withFrame0, 1100000);
    EXPECT_EQ(MessageOf<EOutOfResources>([&] { picture.FrameAt(1).AsBitmap(); }),
              "The GIF picture needs more memory than its budget of 3 MiB allows (0 MiB held, "
              "2 MiB more asked for)");
    EXPECT_EQ(picture.HeldBytes(), withFrame0) << "a refused decoding holds nothing";

    picture.FrameAt(0).NewBitmap();
    picture.FrameAt(1).AsBitmap();
    EXPECT_EQ(picture.HeldBytes(), withFrame0) << "frame 1 holds what frame 0 gave up";
    picture.Clear();
    EXPECT_EQ(picture.HeldBytes(), 0);
}

TEST(GIFMemoryBudget, DecodeAllStopsAtTheBudget) {
    TGIFImage picture;
    picture.SetMemoryBudget(4 << 20);
    Load(picture, LargeFrames(1000, 5));
    EXPECT_THROW(picture.DecodeAll(), EOutOfResources);
    EXPECT_LE(picture.HeldBytes(), 4 << 20);
}

TEST(GIFMemoryBudget, ReadingCountsFramesAndExtensions) {
    // Many tiny frames, or one comment of many one-byte sub-blocks: a few bytes each in the
    // file, far more in memory.
    TGIFBuilder frames;
    frames.Start(1, 1, 4);
    for (int i = 0; i < 20000; ++i)
        frames.Frame(1, 1, {1});
    std::vector<std::string> blocks(200000, "x");
    const TBytes comment =
        TGIFBuilder().Start(1, 1, 4).Frame(1, 1, {1}).Comment(blocks).Trailer().Bytes();
    for (const TBytes& gif : {frames.Trailer().Bytes(), comment}) {
        TGIFImage picture;
        picture.SetMemoryBudget(2 << 20);
        EXPECT_THROW(Load(picture, gif), EOutOfResources);
        TGIFImage roomy;
        Load(roomy, gif);
        EXPECT_GT(roomy.HeldBytes(), 4 << 20);
    }
}

} // namespace
