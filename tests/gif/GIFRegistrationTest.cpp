// The unit's registrations with the platform. A program of its own, because the unit's end
// runs only once per process.
#include "gif/GIFCodec.h"
#include "platform/core/ClassRegistry.h"
#include "platform/graphics/Picture.h"
#include "platform/system/Clipboard.h"

#include <gtest/gtest.h>

namespace {

TEST(GIFRegistration, StartsOnFirstUseAndEndsOnce) {
    EXPECT_EQ(TPicture::FindFileFormat("gif"), nullptr);
    { TGIFImage firstUse; }
    const TPictureFileFormat* format = TPicture::FindFileFormat("gif");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "CompuServe GIF Image");
    EXPECT_EQ(format->ClassName, "TGIFImage");
    EXPECT_EQ(format->Factory()->ClassName(), "TGIFImage");
    EXPECT_NE(GIFClipboardFormat(), 0);
    EXPECT_EQ(ClipboardFormatName(GIFClipboardFormat()), "GIF Image");
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(GIFClipboardFormat()));
    EXPECT_EQ(CreateRegisteredClass("TGIFFrame")->ClassName(), "TGIFFrame");
    EXPECT_EQ(CreateRegisteredClass("TGIFImage")->ClassName(), "TGIFImage");
    EXPECT_NE(TPicture::GraphicFilter().find("CompuServe GIF Image (*.gif)"), std::string::npos);

    // Asking again changes nothing; one format entry stays.
    GIFCodecInitialize();
    int entries = 0;
    for (const TPictureFileFormat& each : TPicture::FileFormats())
        entries += each.Extension == "gif";
    EXPECT_EQ(entries, 1);

    GIFCodecFinalize();
    EXPECT_EQ(TPicture::FindFileFormat("gif"), nullptr);
    EXPECT_FALSE(TPicture::SupportsClipboardFormat(GIFClipboardFormat()));
    // The unit's start and end run once each: neither comes back.
    GIFCodecInitialize();
    GIFCodecFinalize();
    { TGIFImage laterUse; }
    EXPECT_EQ(TPicture::FindFileFormat("gif"), nullptr);
}

} // namespace
