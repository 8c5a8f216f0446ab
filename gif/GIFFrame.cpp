#include "gif/GIFFrame.h"

#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "gif/LZWDecoder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/MemoryPages.h"
#include "platform/core/Stream.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cstring>

namespace {

// What a frame's record, a bitmap's objects and a surface hold besides pixels and compressed
// data, rounded up for the allocator: a file of many tiny frames is bounded by these.
constexpr int64_t FrameRecordBytes = sizeof(TGIFFrame) + sizeof(TGIFItem) + sizeof(TMemoryStream) + 128;
constexpr int64_t BitmapRecordBytes = sizeof(TBitmap) + sizeof(TSurface) + 512;

// Compressed data of a frame that holds at least a byte for this many pixels is taken to be
// dense (noise, photos); flat frames run to hundreds of pixels a byte.
constexpr int64_t DensePixelsPerCodeByte = 64;

// Bits per pixel of a frame's bitmap for the frame's colour bits.
int BitmapBitsFor(int colorBits) {
    if (colorBits == 1)
        return 1;
    if (colorBits >= 2 && colorBits <= 4)
        return 4;
    if (colorBits >= 5 && colorBits <= 8)
        return 8;
    RaiseInvalidGraphicOperation(GIFMessage(gmWrongColorCount));
}

// The colour table of a frame's bitmap: the frame's colours as blue, green, red, 0; entries
// that the frame's table does not fill are grey 128 in all four bytes.
void ConvertColors(const TGIFColorSet& frameColors, TRGBQuad (&colors)[256]) {
    const int used = std::clamp<int>(frameColors.Count, 0, 256);
    // An entry is turned around as one word: red, green, blue and the next entry's red,
    // byte-swapped and shifted, are blue, green, red and 0. The last entry of a full table has
    // no next one and is done by bytes. (The machine is little-endian, as the bitmap file
    // records assume.)
    const auto* rgb = reinterpret_cast<const uint8_t*>(frameColors.RGB);
    const int wordwise = std::min(used, 255);
    for (int index = 0; index < wordwise; ++index) {
        uint32_t word;
        std::memcpy(&word, rgb + 3 * index, sizeof word);
        const uint32_t quad = __builtin_bswap32(word) >> 8;
        std::memcpy(&colors[index], &quad, sizeof quad);
    }
    if (used == 256) {
        const uint8_t* last = frameColors.RGB[255];
        colors[255] = TRGBQuad{last[2], last[1], last[0], 0};
    }
    std::memset(colors + used, 0x80, sizeof(TRGBQuad) * size_t(256 - used));
}

// The colour table of a frame's bitmap (256 entries, see ConvertColors), valid until the next
// call on the same thread. Frames one after the other mostly share a table, the global one,
// and for small frames converting it cost more than decoding their pixels, so the last
// conversion is kept.
const TRGBQuad* BitmapColors(const TGIFColorSet& frameColors) {
    struct TConverted {
        bool Valid = false;
        TGIFColorSet Source;
        TRGBQuad Colors[256];
    };
    thread_local TConverted last;
    const int used = std::clamp<int>(frameColors.Count, 0, 256);
    if (!last.Valid || last.Source.Count != frameColors.Count ||
        std::memcmp(last.Source.RGB, frameColors.RGB, 3 * size_t(used)) != 0) {
        ConvertColors(frameColors, last.Colors);
        last.Source = frameColors;
        last.Valid = true;
    }
    return last.Colors;
}

// The pixel bytes of a frame's bitmap at the given bits per pixel, or raises
// EOutOfResources when the bitmap would be too large.
int64_t BitmapImageBytes(const TGIFItem& data, int bits) {
    const int width = data.FFrameSize.X;
    const int height = data.FFrameSize.Y;
    const int64_t imageSize = BitmapRowBytes(std::max(width, 0), bits) * std::max(height, 0);
    if (width < 0 || height < 0 || imageSize > MaxSurfaceBytes)
        RaiseOutOfResources(GIFMessage(gmBitmapCannotBeMade));
    return imageSize;
}

} // namespace

TGIFFrame::TGIFFrame(TGIFImage* owner) : FOwnerImage(owner) {
    ResetFrame();
}

TGIFFrame::~TGIFFrame() {
    if (FOwnerImage)
        FOwnerImage->Release(FRecordBytes + FBitmapBytes);
}

void TGIFFrame::ResetFrame() {
    FFrameData = TSharedRef<TGIFItem>::Make();
    FGreyConverted = false;
    FDamaged = false;
    FTransColor = clNone;
    FPlacement = TPoint{};
    FInterlace = false;
    FLocalColors = false;
    FDelayMs = 0;
    FDisposal = 0;
}

void TGIFFrame::NewBitmap() {
    FFrameBitmap.reset();
    if (FOwnerImage)
        FOwnerImage->Release(FBitmapBytes);
    FBitmapBytes = 0;
    FFrameBitmap = std::make_unique<TBitmap>();
}

void TGIFFrame::ReleaseCodeStream() {
    if (!FFrameData->FCodeStream)
        return;
    const int64_t code = std::min(FFrameData->FCodeStream->Size(), FRecordBytes);
    FFrameData->FCodeStream.reset();
    if (FOwnerImage && FRecordBytes > 0) {
        FOwnerImage->Release(code);
        FRecordBytes -= code;
    }
}

TBitmap& TGIFFrame::AsBitmap() {
    if (FFrameBitmap && !FFrameBitmap->Empty())
        return *FFrameBitmap;
    NewBitmap();
    if (!FFrameData->FCodeStream)
        return *FFrameBitmap;
    const int64_t charged = ChargeDecoding();
    try {
        std::unique_ptr<TSurface> surface = StartSurface();
        bool damaged = false;
        DecodePixels(SurfacePixels(surface.get()), true, damaged);
        LoadSurface(std::move(surface), damaged);
    } catch (...) {
        ReleaseDecoding(charged);
        throw;
    }
    SettleDecoding(charged);
    return *FFrameBitmap;
}

int64_t TGIFFrame::ChargeDecoding() {
    if (!FOwnerImage)
        return 0;
    const TGIFItem& data = *FFrameData;
    const int bits = BitmapBitsFor(data.FColorBits);
    const int64_t rowBytes = ((int64_t(bits) * std::max(data.FFrameSize.X, 0) + 31) / 32) * 4;
    const int64_t imageSize = rowBytes * std::max(data.FFrameSize.Y, 0);
    // Far larger frames are refused by StartBitmapStream with their own message.
    if (imageSize > MaxSurfaceBytes)
        return 0;
    const int64_t charge = 2 * imageSize + BitmapRecordBytes;
    FOwnerImage->Charge(charge);
    return charge;
}

void TGIFFrame::SettleDecoding(int64_t charged) {
    if (!FOwnerImage || charged == 0)
        return;
    const int64_t kept = (charged - BitmapRecordBytes) / 2 + BitmapRecordBytes;
    FOwnerImage->Release(charged - kept);
    FBitmapBytes = kept;
}

void TGIFFrame::ReleaseDecoding(int64_t charged) {
    if (FOwnerImage)
        FOwnerImage->Release(charged);
}

void TGIFFrame::ChargeRecord() {
    const int64_t code = FFrameData->FCodeStream ? FFrameData->FCodeStream->Size() : 0;
    FOwnerImage->Charge(FrameRecordBytes + code);
    FRecordBytes = FrameRecordBytes + code;
}

bool TGIFFrame::NeedsDecoding() const {
    return !(FFrameBitmap && !FFrameBitmap->Empty()) && FFrameData->FCodeStream;
}

std::unique_ptr<TSurface> TGIFFrame::StartSurface() {
    TGIFItem& data = *FFrameData;
    const int bits = BitmapBitsFor(data.FColorBits);
    std::unique_ptr<TSurface> surface;
    if (BitmapImageBytes(data, bits) > 0) {
        surface = TSurface::Create(data.FFrameSize.X, data.FFrameSize.Y, bits, nullptr,
                                   BitmapColors(data.FFrameColors), 1 << bits);
        if (!surface)
            RaiseOutOfResources(GIFMessage(gmBitmapCannotBeMade));
        // The pixels of dense data are all written, so their pages are mapped at once. Data
        // that is small for the frame (flat, or cut short) may reach only some rows: their
        // pages fault in as the rows are written.
        const int64_t pixels = int64_t(data.FFrameSize.X) * data.FFrameSize.Y;
        const int64_t codeBytes = data.FCodeStream ? data.FCodeStream->Size() : 0;
        if (codeBytes * DensePixelsPerCodeByte >= pixels)
            MapPagesForWriting(surface->Bits(), size_t(BitmapImageBytes(data, bits)));
    }
    if (!data.FCodeStream)
        RaiseReadError();
    data.FCodeStream->SetPosition(0);
    return surface;
}

uint8_t* TGIFFrame::SurfacePixels(TSurface* surface) {
    // A frame without pixels still runs the decoder, which finds damage and read errors; it
    // writes nothing then.
    static uint8_t none[4];
    return surface ? surface->Bits() : none;
}

void TGIFFrame::LoadSurface(std::unique_ptr<TSurface> surface, bool damaged) {
    FDamaged = FDamaged || damaged;
    const TGIFItem& data = *FFrameData;
    FFrameBitmap->LoadFromSurface(data.FFrameSize.X, data.FFrameSize.Y,
                                  BitmapBitsFor(data.FColorBits), std::move(surface));
    // The device-dependent form keeps a paletted bitmap's compact pixels and draws fastest.
    if (!FFrameBitmap->Monochrome())
        FFrameBitmap->SetHandleType(bmDDB);
}

uint8_t* TGIFFrame::StartBitmapStream(TMemoryStream& stream) {
    TGIFItem& data = *FFrameData;
    const int bits = BitmapBitsFor(data.FColorBits);
    const int width = data.FFrameSize.X;
    const int height = data.FFrameSize.Y;
    const int64_t imageSize = BitmapImageBytes(data, bits);
    const int colorCount = 1 << bits;
    const int64_t pixelOffset = int64_t(sizeof(TBitmapFileHeaders)) + 4 * int64_t(colorCount);

    // The stream is sized at once (zero-filled) and the decoder writes straight into its
    // pixel area, so the pixels are not copied once more.
    stream.SetSize(0);
    stream.SetSize(pixelOffset + imageSize);
    uint8_t* const memory = stream.Memory();

    const TBitmapFileHeaders headers =
        MakeBitmapFileHeaders(width, height, bits, pixelOffset, imageSize);
    std::memcpy(memory, &headers, sizeof headers);

    std::memcpy(memory + sizeof headers, BitmapColors(data.FFrameColors),
                sizeof(TRGBQuad) * size_t(colorCount));

    if (!data.FCodeStream)
        RaiseReadError();
    data.FCodeStream->SetPosition(0);
    return memory + pixelOffset;
}

void TGIFFrame::DecodePixels(uint8_t* pixels, bool reportProgress, bool& damaged) const {
    const TGIFItem& data = *FFrameData;
    const int bits = BitmapBitsFor(data.FColorBits);
    const TLZWTarget target{pixels, data.FFrameSize.X, data.FFrameSize.Y, bits, data.FColorBits,
                            FInterlace};
    // Reports after every code cost time, so they are made only when someone listens.
    TLZWProgress progress;
    TGIFImage* owner = FOwnerImage;
    if (reportProgress && owner != nullptr && owner->HasProgressHandler())
        progress = [owner](TProgressStage stage, uint8_t percentDone, const std::string& message) {
            TGIFImage::ReportProgress(owner, stage, percentDone, message);
        };
    damaged = DecodeFrame(*data.FCodeStream, target, progress).Damaged;
}

std::vector<uint8_t> TGIFFrame::DecodeIndices(bool& damaged) const {
    const TGIFItem& data = *FFrameData;
    BitmapBitsFor(data.FColorBits);  // the bitmap's check of the colour count
    const int width = data.FFrameSize.X;
    const int height = data.FFrameSize.Y;
    const int64_t size = BitmapRowBytes(std::max(width, 0), 8) * std::max(height, 0);
    if (width < 0 || height < 0 || size > MaxSurfaceBytes)
        RaiseOutOfResources(GIFMessage(gmBitmapCannotBeMade));
    if (!data.FCodeStream)
        RaiseReadError();
    std::vector<uint8_t> indices(size_t(size), 0);
    data.FCodeStream->SetPosition(0);
    damaged = false;
    if (size > 0)
        damaged = DecodeFrame(*data.FCodeStream, TLZWTarget{indices.data(), width, height, 8, 8,
                                                            FInterlace})
                      .Damaged;
    return indices;
}

int TGIFFrame::TransparentIndex() const {
    const TExtension* control = LastExtensionOfKind(FExtensionList.get(), ekGraphicControl);
    if (control == nullptr || (control->FFixedPart[1] & 1) == 0)
        return -1;
    return control->FFixedPart[4];
}

void TGIFFrame::EndBitmapStream(TMemoryStream& stream, bool damaged) {
    FDamaged = FDamaged || damaged;
    stream.SetPosition(0);
}

void TGIFFrame::BuildBitmapStream(TMemoryStream& stream) {
    uint8_t* const pixels = StartBitmapStream(stream);
    bool damaged = false;
    DecodePixels(pixels, true, damaged);
    EndBitmapStream(stream, damaged);
}

int TGIFFrame::FrameWidth() {
    if (!FFrameBitmap && !FFrameData->FCodeStream)
        return 0;
    return AsBitmap().Width();
}

int TGIFFrame::FrameHeight() {
    if (!FFrameBitmap && !FFrameData->FCodeStream)
        return 0;
    return AsBitmap().Height();
}

TStringList& TGIFFrame::FrameComment() {
    TExtension* comment = LastExtensionOfKind(FExtensionList.get(), ekComment);
    if (comment == nullptr) {
        if (!FExtensionList)
            FExtensionList = std::make_unique<TExtensionList>();
        FExtensionList->push_back(std::make_unique<TExtension>(ekComment));
        comment = FExtensionList->back().get();
    }
    if (!comment->FSubBlocks)
        comment->FSubBlocks = std::make_unique<TStringList>();
    return *comment->FSubBlocks;
}

void TGIFFrame::DrawFrame(TCanvas& canvas, const TRect& rect, bool transparent) {
    TBitmap& bitmap = AsBitmap();
    if (FTransColor == clNone || !transparent) {
        canvas.StretchDraw(rect, &bitmap);
        return;
    }
    const TSurface* surface = bitmap.Surface();
    if (surface == nullptr)
        return;
    // Drawn from the frame's own pixels, so the bitmap's transparency settings stay as they are.
    HDC target = canvas.Handle();
    if (target->Surface())
        TransparentStretchSurface(*target->Surface(), rect.Left, rect.Top, rect.Width(),
                                  rect.Height(), *surface, 0, 0, surface->Width(),
                                  surface->Height(), FTransColor);
    canvas.Changed();
}

void TGIFFrame::Assign(TPersistent* source) {
    if (source == nullptr) {
        ResetFrame();
        FFrameBitmap.reset();
    } else if (source == this) {
        // Only the owner's logical size below.
    } else if (auto* frame = dynamic_cast<TGIFFrame*>(source)) {
        FFrameData = frame->FFrameData;
        // A frame moved to another picture keeps its colours as its own table.
        FLocalColors = frame->FOwnerImage == FOwnerImage ? frame->FLocalColors : true;
        FPlacement = frame->FPlacement;
        FInterlace = frame->FInterlace;
        if (frame->FFrameBitmap) {
            NewBitmap();
            FFrameBitmap->Assign(frame->FFrameBitmap.get());
        } else {
            FFrameBitmap.reset();
        }
        FTransColor = frame->FTransColor;
        FDelayMs = frame->FDelayMs;
        FDisposal = frame->FDisposal;
        FGreyConverted = frame->FGreyConverted;
        FDamaged = frame->FDamaged;
        const TExtension* comment = LastExtensionOfKind(frame->FExtensionList.get(), ekComment);
        if (comment && comment->FSubBlocks && !comment->FSubBlocks->empty()) {
            const TStringList lines = *comment->FSubBlocks;
            FrameComment() = lines;
        }
    } else if (auto* image = dynamic_cast<TGIFImage*>(source)) {
        if (image->FrameCount() == 0)
            Assign(nullptr);
        else
            Assign(&image->FrameAt(std::max(image->CurrentIndex(), 0)));
    } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
        AssignGraphic(*graphic);
        return;
    } else {
        TPersistent::Assign(source);
        return;
    }
    if (FOwnerImage)
        FOwnerImage->UpdateLogicalSize();
}

void TGIFFrame::AssignTo(TPersistent* destination) {
    if (dynamic_cast<TGIFFrame*>(destination) || dynamic_cast<TGIFImage*>(destination)) {
        destination->Assign(this);
        return;
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(destination)) {
        graphic->Assign(&AsBitmap());
        auto* bitmap = dynamic_cast<TBitmap*>(graphic);
        if (bitmap && FTransColor != clNone) {
            bitmap->SetTransparentColor(GetNearestColor(bitmap->Canvas().Handle(), FTransColor));
            bitmap->SetTransparent(true);
        }
        return;
    }
    TPersistent::AssignTo(destination);
}
