// The pixel store: setup by bit count, refusals, copies, colour tables and the palette cache.
#include "DIBTestSupport.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using TStoreRef = TSharedRef<TDIBSharedImage>;

using TTable = std::array<TRGBQuad, 256>;

// 256 entries, where entry i is the grey (i, i, i).
TTable GreyTable() {
    TTable table;
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = MakeRGBQuad(uint8_t(i), uint8_t(i), uint8_t(i));
    return table;
}

// Reads the start of the info block as a header by copying its bytes rather than casting the
// pointer.
TBitmapInfoHeader HeaderOf(const TDIBSharedImage& store) {
    TBitmapInfoHeader header;
    std::memcpy(&header, store.Info(), sizeof(header));
    return header;
}

// Besides the setup arguments, each row holds the expected row size, colour count, info block
// size, colour table offset and compression.
struct TSetupCase {
    const char* Name;
    int Width, Height, BitCount;
    TDIBPixelFormat Format;
    int RowBytes, ColorCount, InfoSize, ColorOffset;
    uint32_t Compression;
};

class DIBStoreSetup : public testing::TestWithParam<TSetupCase> {};

TEST_P(DIBStoreSetup, GeometryAndInfoBlock) {
    const TSetupCase& c = GetParam();
    const TTable grey = GreyTable();
    // Every case runs on plain memory and on a device-backed store; only the device kind has a DC.
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "device");
        TStoreRef store = TStoreRef::Make();
        store->Setup(c.Width, c.Height, c.BitCount, c.Format, grey.data(), plain, false);
        EXPECT_EQ(store->RowBytes(), c.RowBytes);
        // Rows are stored bottom-up. For example, w1_24 with height 2 and 4-byte rows puts TopRow
        // at Pixels+4.
        EXPECT_EQ(store->RowStep(), -c.RowBytes);
        EXPECT_EQ(store->ImageSize(), c.RowBytes * c.Height);
        EXPECT_EQ(store->ColorCount(), c.ColorCount);
        EXPECT_EQ(store->InfoSize(), c.InfoSize);
        EXPECT_EQ(store->ColorOffset(), c.ColorOffset);
        EXPECT_EQ(store->PlainMemory(), plain);
        EXPECT_EQ(store->DC() != nullptr, !plain);
        EXPECT_EQ(store->TopRow(), store->Pixels() + (c.Height - 1) * c.RowBytes);

        const TBitmapInfoHeader header = HeaderOf(*store);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, c.Width);
        EXPECT_EQ(header.biHeight, c.Height);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, c.BitCount);
        EXPECT_EQ(header.biCompression, c.Compression);
        EXPECT_EQ(header.biSizeImage, uint32_t(c.RowBytes * c.Height));
        EXPECT_EQ(header.biClrUsed, 0u);
        // With BI_BITFIELDS, 12 bytes of red, green and blue masks follow the 40-byte header,
        // which is why those rows expect an info size and colour offset of 52.
        if (c.Compression == BI_BITFIELDS) {
            const int32_t masks[3] = {c.Format.RedMask, c.Format.GreenMask, c.Format.BlueMask};
            EXPECT_EQ(std::memcmp(store->Info() + 40, masks, 12), 0);
        }
        // ColorCount entries of 4 bytes are copied from the given table to ColorOffset; a count of
        // 0 compares nothing.
        EXPECT_EQ(std::memcmp(store->Info() + c.ColorOffset, grey.data(), 4 * size_t(c.ColorCount)), 0);
        // New pixel memory is zero-filled, so written files are reproducible.
        const TBytes pixels(store->Pixels(), store->Pixels() + store->ImageSize());
        EXPECT_EQ(pixels, TBytes(pixels.size(), 0));
    }
}

const TDIBPixelFormat F888 = MakePixelFormat(8, 8, 8);
const TDIBPixelFormat F555 = MakePixelFormat(5, 5, 5);
const TDIBPixelFormat F565 = MakePixelFormat(5, 6, 5);

INSTANTIATE_TEST_SUITE_P(
    ByBitCount, DIBStoreSetup,
    testing::Values(TSetupCase{"w1_24", 1, 2, 24, F888, 4, 0, 40, 40, BI_RGB},
                    TSetupCase{"w3_24", 3, 2, 24, F888, 12, 0, 40, 40, BI_RGB},
                    TSetupCase{"w5_1", 5, 3, 1, F888, 4, 2, 48, 40, BI_RGB},
                    TSetupCase{"w33_1", 33, 3, 1, F888, 8, 2, 48, 40, BI_RGB},
                    TSetupCase{"w3_4", 3, 2, 4, F888, 4, 16, 104, 40, BI_RGB},
                    TSetupCase{"w5_8", 5, 2, 8, F888, 8, 256, 1064, 40, BI_RGB},
                    TSetupCase{"w3_16_555", 3, 2, 16, F555, 8, 0, 52, 52, BI_BITFIELDS},
                    TSetupCase{"w3_16_565", 3, 2, 16, F565, 8, 0, 52, 52, BI_BITFIELDS},
                    TSetupCase{"w3_32", 3, 2, 32, F888, 12, 0, 52, 52, BI_BITFIELDS}),
    [](const testing::TestParamInfo<TSetupCase>& info) { return std::string(info.param.Name); });

// The format must match the bit count, so 16 bits with 8-8-8, 8 bits with 5-5-5 and 24 bits with
// 5-6-5 are refused. Bit counts 0, 2 and 48 are refused with the count in the message.
TEST(DIBStore, SetupRefusesBitCountsAndFormats) {
    const struct {
        int BitCount;
        TDIBPixelFormat Format;
        const char* Message;
    } cases[] = {
        {16, F888, "PixelFormat in invalid"},
        {8, F555, "PixelFormat in invalid"},
        {24, F565, "PixelFormat in invalid"},
        {32, MakePixelFormat(10, 10, 10), "PixelFormat in invalid"},
        {2, F888, "Bitcount in invalid (2)"},
        {0, F888, "Bitcount in invalid (0)"},
        {48, F888, "Bitcount in invalid (48)"},
    };
    const TTable grey = GreyTable();
    for (const auto& c : cases) {
        TStoreRef store = TStoreRef::Make();
        try {
            store->Setup(4, 4, c.BitCount, c.Format, grey.data(), true, false);
            ADD_FAILURE() << "no error for " << c.BitCount;
        } catch (const EInvalidGraphicOperation& error) {
            EXPECT_EQ(error.Message(), c.Message);
        }
    }
}

TEST(DIBStore, MoreThanOneGiBCannotBeMade) {
    const TTable grey = GreyTable();
    // 16384 x 16384 x 32 bits is exactly 1 GiB; one row more is refused before allocating.
    for (const bool plain : {true, false}) {
        TStoreRef store = TStoreRef::Make();
        try {
            store->Setup(16384, 16385, 32, F888, grey.data(), plain, false);
            ADD_FAILURE();
        } catch (const EOutOfResources& error) {
            EXPECT_EQ(error.Message(), "DIB cannot be made");
        }
        EXPECT_THROW(store->Setup(0x7FFFFFFF, 1, 32, F888, grey.data(), plain, false), EOutOfResources);
    }
}

TEST(DIBStore, CopyFromGivesAPrivateUncompressedCopy) {
    TTable colors = GreyTable();
    colors[3] = MakeRGBQuad(10, 20, 30);
    TStoreRef source = TStoreRef::Make();
    // The source is device-backed and paletted, with pixel 0 set to index 3, so the copy must
    // carry both the pixel and the changed colour 3 in its info block.
    source->Setup(3, 2, 8, F888, colors.data(), false, false);
    source->Pixels()[0] = 3;
    for (const bool plain : {true, false}) {
        TStoreRef copy = TStoreRef::Make();
        copy->CopyFrom(*source, plain);
        EXPECT_NE(copy->Pixels(), source->Pixels());
        EXPECT_EQ(copy->Pixels()[0], 3);
        EXPECT_EQ(copy->PlainMemory(), plain);
        EXPECT_EQ(std::memcmp(copy->Info(), source->Info(), size_t(source->InfoSize())), 0);
    }
    // An empty source gives an empty store of the kind asked for.
    TStoreRef empty = TStoreRef::Make();
    // Copying from the empty store with plain set to false still gives the device kind, though it
    // has neither pixels nor a DC.
    empty->CopyFrom(*EmptyImage(), false);
    EXPECT_EQ(empty->ImageSize(), 0);
    EXPECT_FALSE(empty->PlainMemory());
    EXPECT_EQ(empty->DC(), nullptr);
}

TEST(DIBStore, SetColorTableReachesInfoBlockAndSurface) {
    TTable colors = GreyTable();
    TStoreRef store = TStoreRef::Make();
    store->Setup(2, 1, 1, F888, colors.data(), false, false);
    // A palette is made first so that the changed flag starts out false.
    store->PaletteHandle();
    EXPECT_FALSE(store->ColorTableChanged());
    colors[1] = MakeRGBQuad(255, 0, 0);
    store->SetColorTable(colors.data());
    EXPECT_TRUE(store->ColorTableChanged());
    // Colour entry 1 sits at offset 40+4=44 in the info block; the new table must also reach the
    // DC's surface.
    EXPECT_EQ(std::memcmp(store->Info() + 44, &colors[1], 4), 0);
    EXPECT_EQ(store->DC()->Surface()->ColorTable()[1].rgbRed, 255);
}

// Palettes are counted relative to the count when each test starts, so palettes left alive
// elsewhere do not change the results.
class DIBPaletteCache : public testing::Test {
protected:
    void SetUp() override { FBaseline = LivePaletteCount(); }
    int Made() const { return LivePaletteCount() - FBaseline; }
    int FBaseline = 0;
};

TEST_F(DIBPaletteCache, EqualTablesShareOnePalette) {
    const TTable grey = GreyTable();
    TStoreRef first = TStoreRef::Make();
    TStoreRef second = TStoreRef::Make();
    first->Setup(2, 2, 8, F888, grey.data(), true, false);
    second->Setup(4, 1, 8, F888, grey.data(), false, false);
    // Two stores of different size and kind with equal tables get the same handle, and only one
    // palette is made.
    const HPALETTE palette = first->PaletteHandle();
    EXPECT_NE(palette, 0u);
    EXPECT_EQ(second->PaletteHandle(), palette);
    EXPECT_EQ(Made(), 1);
    EXPECT_EQ(PaletteSize(palette), 256);

    // PaletteSize returning 0 is what shows below that a handle no longer names a palette.
    first.Reset();  // gives its use back: the handle stays valid for the other store
    EXPECT_EQ(PaletteSize(palette), 256);
    EXPECT_EQ(Made(), 1);
    second.Reset();  // the last use deletes it
    EXPECT_EQ(PaletteSize(palette), 0);
    EXPECT_EQ(Made(), 0);
}

TEST_F(DIBPaletteCache, EqualKeysWithOtherColoursGetTheirOwnPalette) {
    TTable a = {}, b = {};
    a[0] = MakeRGBQuad(1, 2, 0);
    // These tables share a key, so the cache must compare the colours themselves and keep the
    // palettes apart.
    b[0] = MakeRGBQuad(2, 1, 0);  // same sum, so the same key
    TPaletteManager& cache = PaletteManager();
    HPALETTE first = cache.AcquirePalette(a.data(), 2);
    HPALETTE second = cache.AcquirePalette(b.data(), 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(Made(), 2);
    // A shorter table of the same leading colours is a palette of its own as well.
    HPALETTE shorter = cache.AcquirePalette(a.data(), 1);
    EXPECT_NE(shorter, first);
    TPaletteEntry entry{};
    GetPaletteEntries(second, 0, 1, &entry);
    EXPECT_EQ(entry.peRed, 2);
    EXPECT_EQ(entry.peGreen, 1);
    // ReleasePalette sets the caller's handle to 0, and after all three are released no palettes
    // remain.
    for (HPALETTE* held : {&first, &second, &shorter}) {
        cache.ReleasePalette(*held);
        EXPECT_EQ(*held, 0u);
    }
    EXPECT_EQ(Made(), 0);
}

TEST_F(DIBPaletteCache, ReleaseLeavesUnknownHandlesAlone) {
    HPALETTE none = 0;
    // A zero handle and a handle the cache never gave out both come back unchanged.
    PaletteManager().ReleasePalette(none);
    EXPECT_EQ(none, 0u);
    HPALETTE foreign = 123456;
    PaletteManager().ReleasePalette(foreign);
    EXPECT_EQ(foreign, 123456u);
}

TEST_F(DIBPaletteCache, StoresAboveEightBitsMakeNoPalette) {
    TStoreRef store = TStoreRef::Make();
    store->Setup(2, 2, 24, F888, GreyTable().data(), true, false);
    // At 24 bits there is no palette: the handle is 0 and nothing is made.
    EXPECT_EQ(store->PaletteHandle(), 0u);
    EXPECT_EQ(Made(), 0);
}

TEST_F(DIBPaletteCache, AChangedTableSwitchesPalettes) {
    TTable colors = GreyTable();
    TStoreRef store = TStoreRef::Make();
    store->Setup(2, 2, 4, F888, colors.data(), true, false);
    const HPALETTE before = store->PaletteHandle();
    colors[0] = MakeRGBQuad(9, 9, 9);
    store->SetColorTable(colors.data());
    // A new table gets a new palette, and the old one is freed because this store was its only
    // holder, so the count stays at 1.
    const HPALETTE after = store->PaletteHandle();
    EXPECT_NE(after, before);
    EXPECT_EQ(PaletteSize(before), 0);  // the old one had no other holder
    EXPECT_EQ(Made(), 1);
}

TEST(DIBStore, EmptyImageIsSharedPlainAndGrey) {
    // Every call returns the same object, already referenced, with no pixels, the 8-8-8 format and
    // the grey table.
    TDIBSharedImage* empty = EmptyImage();
    EXPECT_EQ(EmptyImage(), empty);
    EXPECT_GE(empty->RefCount(), 1);
    EXPECT_EQ(empty->ImageSize(), 0);
    EXPECT_TRUE(empty->PlainMemory());
    EXPECT_EQ(empty->Pixels(), nullptr);
    EXPECT_EQ(empty->PixelFormat(), F888);
    EXPECT_EQ(std::memcmp(empty->ColorTable(), GreyTable().data(), sizeof(TDIBColorTable)), 0);
}

}  // namespace
