// DecodeAll decodes large frames two at a time when no progress handler listens; the frames
// must come out exactly as when they are decoded one after the other.
#include "gif/GIFTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Raster.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr uint16_t Wide = 256, High = 128;  // 32768 pixels: large enough to go side by side

std::vector<uint8_t> Pattern(int count, int colors, int shift) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(uint8_t((i / 7 + i * shift) % colors));
    return indices;
}

TBytes MixedFrames() {
    const int pixels = Wide * High;
    TGIFBuilder builder;
    builder.Start(Wide, High, 256);
    builder.Frame(Wide, High, Pattern(pixels, 256, 1), 8);
    builder.Frame(Wide, High, Pattern(pixels, 256, 3), 8, 0, true);     // interlaced
    builder.Frame(Wide, High, Pattern(pixels, 16, 5), 4, 16);           // 4-bit local table
    builder.Frame(Wide, High, Pattern(pixels, 2, 1), 2, 2);             // 1-bit local table
    builder.Frame(8, 8, Pattern(64, 256, 2), 8);                        // small: one by one
    // Data that ends after two sub-blocks, before the end code (decoded by the helper, beside
    // the small frame): damaged, the rest of the frame left at index 0.
    const TBytes data = ImageData(8, EncodeLZW(Pattern(pixels, 256, 9), 8));
    builder.Image(0, 0, Wide, High).Raw(TBytes(data.begin(), data.begin() + 1 + 2 * 256));
    builder.Raw({0});
    builder.Frame(Wide, High, Pattern(pixels, 256, 7), 8);
    return builder.Trailer().Bytes();
}

void ExpectSameFrames(TGIFImage& sideBySide, TGIFImage& oneByOne, const std::string& name) {
    ASSERT_EQ(sideBySide.FrameCount(), oneByOne.FrameCount()) << name;
    for (int i = 0; i < sideBySide.FrameCount(); ++i) {
        TGIFFrame& a = sideBySide.FrameAt(i);
        TGIFFrame& b = oneByOne.FrameAt(i);
        EXPECT_EQ(a.Damaged(), b.Damaged()) << name << " frame " << i;
        const TSurface* pixelsA = a.AsBitmap().Surface();
        const TSurface* pixelsB = b.AsBitmap().Surface();
        ASSERT_EQ(pixelsA == nullptr, pixelsB == nullptr) << name << " frame " << i;
        if (!pixelsA)
            continue;
        ASSERT_EQ(pixelsA->ImageSize(), pixelsB->ImageSize()) << name << " frame " << i;
        EXPECT_EQ(std::memcmp(pixelsA->Bits(), pixelsB->Bits(), size_t(pixelsA->ImageSize())), 0)
            << name << " frame " << i;
        EXPECT_EQ(std::memcmp(pixelsA->ColorTable(), pixelsB->ColorTable(), 256 * 4), 0)
            << name << " frame " << i;
    }
}

// A picture with a progress handler, which DecodeAll decodes one frame after the other.
void ListenToProgress(TGIFImage& picture) {
    picture.OnProgress = [](TPersistent*, TProgressStage, uint8_t, bool, const TRect&,
                            const std::string&) {};
}

} // namespace

TEST(GIFDecodeAll, FramesSideBySideEqualFramesOneByOne) {
    std::vector<std::pair<std::string, TBytes>> pictures = {{"mixed", MixedFrames()}};
    if (const char* root = std::getenv("VELCOR_SOURCE_DIR")) {
        const auto corpus = std::filesystem::path(root) / ".." / "shared" / "corpus";
        for (const char* name : {"screencap-640x360x60.gif", "gifplayer-muybridge.gif"}) {
            if (!std::filesystem::exists(corpus / name))
                continue;
            TMemoryStream file;
            file.LoadFromFile((corpus / name).string());
            pictures.emplace_back(name, TBytes(file.Memory(), file.Memory() + file.Size()));
        }
    }
    for (const auto& [name, bytes] : pictures) {
        TGIFImage sideBySide, oneByOne;
        Load(sideBySide, bytes);
        Load(oneByOne, bytes);
        ListenToProgress(oneByOne);
        sideBySide.DecodeAll();
        oneByOne.DecodeAll();
        ExpectSameFrames(sideBySide, oneByOne, name);
    }
    TGIFImage mixed;
    Load(mixed, MixedFrames());
    mixed.DecodeAll();
    EXPECT_TRUE(mixed.FrameAt(5).Damaged());
    EXPECT_FALSE(mixed.FrameAt(6).Damaged());
}

TEST(GIFDecodeAll, AnErrorStopsAtItsFrameWhicheverThreadHadTheNext) {
    // Frame bad has no colour table; the frames before it are decoded, it is left with an
    // empty bitmap and the frames after it are not touched, as one by one.
    for (const int bad : {2, 3}) {
        TGIFBuilder builder;
        builder.Header().Screen(Wide, High);
        for (int i = 0; i < 5; ++i)
            builder.Frame(Wide, High, Pattern(Wide * High, 4, i), 2, i == bad ? 0 : 4);
        TGIFImage picture;
        Load(picture, builder.Trailer().Bytes());
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { picture.DecodeAll(); }),
                  "Wrong number of colors; must be a power of 2")
            << "bad frame " << bad;
        EXPECT_FALSE(picture.FrameAt(bad - 1).FrameBitmap()->Empty()) << "bad frame " << bad;
        EXPECT_TRUE(picture.FrameAt(bad).FrameBitmap()->Empty()) << "bad frame " << bad;
        EXPECT_EQ(picture.FrameAt(bad + 1).FrameBitmap(), nullptr) << "bad frame " << bad;
    }
}
