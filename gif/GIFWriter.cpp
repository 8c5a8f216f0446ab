// The GIF stream writer: turns a picture back into a GIF stream. Frames read from a stream
// are written with their compressed data unchanged; frames that only have a bitmap are
// encoded first.
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "gif/LZWEncoder.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/ColorReducer.h"

#include <algorithm>
#include <cstring>

namespace {

// Graphic control packed byte: bit 0 the transparent index is valid, bits 2..4 disposal.
constexpr uint8_t TransparentFlag = 0x01;
constexpr uint8_t DisposalBits = 0x1C;
// GIF sizes and positions are 16-bit.
constexpr int MaxGIFDimension = 0xFFFF;

// One data sub-block per line, cut to 255 bytes; empty lines are left out, as a zero length
// would end the blocks. Then the terminator.
void WriteSubBlocks(TStream& stream, const TStringList* lines) {
    if (lines) {
        for (const std::string& line : *lines) {
            const size_t length = std::min<size_t>(line.size(), GIFMaxSubBlockBytes);
            if (length == 0)
                continue;
            stream.WriteByte(uint8_t(length));
            stream.WriteBuffer(line.data(), int64_t(length));
        }
    }
    stream.WriteByte(GIFBlockTerminator);
}

void WriteExtensions(TStream& stream, const TExtensionList& extensions) {
    for (const auto& extension : extensions) {
        if (!extension)
            continue;
        const TExtensionKind kind = extension->FBlockKind;
        stream.WriteByte(GIFExtensionIntroducer);
        stream.WriteByte(ExtensionLabels[kind]);
        stream.WriteBuffer(extension->FFixedPart.data(), ExtensionFixedBytes[kind]);
        if (kind != ekGraphicControl)
            WriteSubBlocks(stream, extension->FSubBlocks.get());
    }
}

// The smallest b from 1 up with 2^b >= count, at most 8.
int TableBitsFor(int count) {
    int bits = 1;
    while (bits < 8 && (1 << bits) < count)
        ++bits;
    return bits;
}

// The transparent index the graphic control extension should carry, or -1 for none. An index
// that already shows the colour is kept: tables often hold the colour twice (a spare black
// entry as the transparent one beside the black that pixels use), and moving the index to
// the first match would turn the wrong pixels transparent.
int TransparentIndexFor(const TExtension& control, const TGIFColorSet& colors, TColor color) {
    if (color == clNone)
        return -1;
    const uint8_t kept = control.FFixedPart[4];
    if ((control.FFixedPart[1] & TransparentFlag) && kept < colors.Count &&
        colors.ColorAt(kept) == ColorToRGB(color))
        return kept;
    return ColorIndexOf(colors, color);
}

// Where the parts of a 1-, 4- or 8-bit Windows bitmap file lie in memory.
struct TBitmapFileLayout {
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    int OwnColors = 0;  // entries of the file's colour table
    const uint8_t* Colors = nullptr;
    const uint8_t* Pixels = nullptr;
};

// Reads the headers at the start of stream; everything the encoder will touch must lie inside
// it, else "GIF image encoding error". The colour table is taken right behind a 40-byte info
// header.
TBitmapFileLayout BitmapFileLayoutOf(const TMemoryStream& stream, int64_t size) {
    constexpr int64_t headersSize = sizeof(TBitmapFileHeaders);
    if (size < headersSize)
        RaiseInvalidGraphicOperation(GIFMessage(gmEncodingError));
    const uint8_t* memory = stream.Memory();
    TBitmapFileHeader fileHeader;
    std::memcpy(&fileHeader, memory, sizeof fileHeader);
    const TBitmapInfo info = ParseBitmapInfoHeader(memory + sizeof fileHeader, InfoHeaderSize);
    TBitmapFileLayout layout;
    layout.Width = int(info.Width);
    layout.Height = int(info.Height);
    layout.BitCount = info.BitCount;
    if ((layout.BitCount != 1 && layout.BitCount != 4 && layout.BitCount != 8) ||
        layout.Width < 0 || layout.Height < 0 || layout.Width > MaxGIFDimension ||
        layout.Height > MaxGIFDimension)
        RaiseInvalidGraphicOperation(GIFMessage(gmEncodingError));
    const int64_t rowBytes = BitmapRowBytes(layout.Width, layout.BitCount);
    const int64_t pixelOffset = fileHeader.bfOffBits;
    if (pixelOffset > size || rowBytes * layout.Height > size - pixelOffset)
        RaiseInvalidGraphicOperation(GIFMessage(gmEncodingError));
    // The table has 2^bits entries unless the header names fewer; it ends where the pixels
    // start or the stream ends.
    const int fullTable = 1 << layout.BitCount;
    int64_t entries = info.ColorsUsed > 0 && info.ColorsUsed < uint32_t(fullTable)
                          ? int64_t(info.ColorsUsed)
                          : int64_t(fullTable);
    const int64_t tableEnd = pixelOffset >= headersSize ? pixelOffset : size;
    entries = std::min(entries, (tableEnd - headersSize) / 4);
    layout.OwnColors = int(std::max<int64_t>(entries, 0));
    layout.Colors = memory + headersSize;
    layout.Pixels = memory + pixelOffset;
    return layout;
}

}  // namespace

// ---- frames ----

void TGIFFrame::UpdateGraphicControl() {
    TExtension* control = LastExtensionOfKind(FExtensionList.get(), ekGraphicControl);
    if (control == nullptr && (FDelayMs > 0 || FTransColor != clNone || FDisposal != 0)) {
        if (!FExtensionList)
            FExtensionList = std::make_unique<TExtensionList>();
        auto made = std::make_unique<TExtension>(ekGraphicControl);
        made->FFixedPart[0] = 4;  // block size; packed byte, delay, index and terminator 0
        control = made.get();
        FExtensionList->push_back(std::move(made));
    }
    if (control) {
        auto& fixed = control->FFixedPart;
        const uint16_t delayHundredths = uint16_t(FDelayMs / 10);
        StoreLE16(&fixed[2], delayHundredths);
        const int index = TransparentIndexFor(*control, FFrameData->FFrameColors, FTransColor);
        if (index >= 0) {
            fixed[4] = uint8_t(index);
            fixed[1] |= TransparentFlag;
        } else {
            fixed[1] &= uint8_t(~TransparentFlag);
        }
        // Bit 1 (user input) and the reserved bits stay as they are.
        fixed[1] = uint8_t((fixed[1] & ~DisposalBits) | (FDisposal & 7) << 2);
    }
    if (!FExtensionList)
        return;
    // A comment without lines would be written as a lone terminator.
    std::erase_if(*FExtensionList, [](const std::unique_ptr<TExtension>& extension) {
        return extension && extension->FBlockKind == ekComment &&
               (!extension->FSubBlocks || extension->FSubBlocks->empty());
    });
    const bool hasExtensions =
        std::any_of(FExtensionList->begin(), FExtensionList->end(),
                    [](const std::unique_ptr<TExtension>& extension) { return extension != nullptr; });
    if (hasExtensions && FOwnerImage)
        FOwnerImage->FFormatVersion = fv89a;
}

void TGIFFrame::EncodeBitmap() {
    if (!FFrameBitmap || FFrameBitmap->Empty())
        RaiseInvalidGraphicOperation(GIFMessage(gmNoDataToWrite));
    std::unique_ptr<TMemoryStream> stream;
    const int bitCount = FFrameBitmap->Describe().BitsPerPixel;
    if (bitCount == 1 || bitCount == 4 || bitCount == 8) {
        stream = std::make_unique<TMemoryStream>();
        FFrameBitmap->SaveToStream(*stream);
    } else {
        stream = TColorReducer(FGreyConverted ? rmGrey : rmPopularity).Reduce(*FFrameBitmap);
    }
    EncodeBitmapStream(*stream);
}

void TGIFFrame::EncodeBitmapStream(TMemoryStream& stream) {
    const TBitmapFileLayout layout = BitmapFileLayoutOf(stream, stream.Size());
    const int colorCount = 1 << layout.BitCount;
    FInterlace = false;

    TGIFItem& data = *FFrameData;
    // The file's table holds blue, green, red, reserved; entries it does not have stay 0.
    data.FFrameColors = TGIFColorSet{};
    data.FFrameColors.Count = colorCount;
    for (int index = 0; index < layout.OwnColors; ++index) {
        const uint8_t* quad = layout.Colors + 4 * index;
        data.FFrameColors.RGB[index][0] = quad[2];
        data.FFrameColors.RGB[index][1] = quad[1];
        data.FFrameColors.RGB[index][2] = quad[0];
    }

    if (data.FCodeStream)
        data.FCodeStream->SetSize(0);
    else
        data.FCodeStream = std::make_unique<TMemoryStream>();
    TGIFImage* owner = FOwnerImage;
    const TLZWProgress progress = [owner](TProgressStage stage, uint8_t percentDone,
                                          const std::string& message) {
        TGIFImage::ReportProgress(owner, stage, percentDone, message);
    };
    try {
        EncodeFrame(*data.FCodeStream, layout.Width, layout.Height, layout.BitCount,
                    layout.Pixels, progress);
    } catch (const EAbort&) {
        // Frames that share the data must not keep the part written so far either.
        data.FCodeStream.reset();
        ResetFrame();
        throw;
    } catch (...) {
        // What was written so far would pass for complete data; without it the next write
        // encodes the frame again.
        data.FCodeStream.reset();
        throw;
    }
    data.FCodeStream->SetPosition(0);
    data.FColorBits = uint8_t(TableBitsFor(colorCount));

    FLocalColors = true;
    if (owner == nullptr) {
        data.FFrameSize = TPoint{layout.Width, layout.Height};
        return;
    }
    TGIFData& pictureData = *owner->FPictureData;
    if (pictureData.FGlobalColors.Count == 0) {
        // The first frame encoded gives the picture its global table.
        pictureData.FGlobalColors = data.FFrameColors;
        pictureData.FColorBits = data.FColorBits;
        FLocalColors = false;
    }
    data.FFrameSize = TPoint{layout.Width, layout.Height};
    owner->FLogicalWidth =
        uint16_t(std::max(int(owner->FLogicalWidth), FPlacement.X + layout.Width));
    owner->FLogicalHeight =
        uint16_t(std::max(int(owner->FLogicalHeight), FPlacement.Y + layout.Height));
}

// ---- the picture ----

void TGIFImage::SaveToStream(TStream& stream) { WriteStream(stream, false); }

void TGIFImage::WriteData(TStream& stream) { WriteStream(stream, true); }

void TGIFImage::EncodeMissingFrames() {
    for (const auto& frame : FFrameList) {
        std::unique_ptr<TMemoryStream>& codeStream = frame->FFrameData->FCodeStream;
        if (!codeStream || codeStream->Size() == 0) {
            codeStream.reset();
            frame->EncodeBitmap();
        }
    }
    for (const auto& frame : FFrameList)
        frame->UpdateGraphicControl();
}

void TGIFImage::WriteStream(TStream& destination, bool withLength) {
    if (FFrameList.empty())
        RaiseInvalidGraphicOperation(GIFMessage(gmNoDataToWrite));
    EncodeMissingFrames();

    TMemoryStream output;
    // Room for the byte count, filled in at the end, so the destination gets one write.
    if (withLength)
        output.WriteBuffer("\0\0\0\0", 4);
    const TGIFData& data = *FPictureData;
    if (!data.FCommentLines.empty())
        FFormatVersion = fv89a;
    WriteHeader(output);
    UpdateLogicalSize();
    WriteScreenDescriptor(output);
    if (data.FGlobalColors.Count > 0)
        output.WriteBuffer(data.FGlobalColors.RGB, 3 * int64_t(data.FGlobalColors.Count));
    if (FLoops && FrameCount() >= 2)
        WriteLoopExtension(output);
    for (const auto& frame : FFrameList) {
        if (frame->FExtensionList)
            WriteExtensions(output, *frame->FExtensionList);
        output.WriteByte(GIFImageSeparator);
        WriteImageDescriptor(output, *frame);
        const TGIFItem& frameData = *frame->FFrameData;
        if (frame->FLocalColors)
            output.WriteBuffer(frameData.FFrameColors.RGB,
                               3 * (int64_t(1) << frameData.FColorBits));
        if (!frameData.FCodeStream)
            RaiseInvalidGraphicOperation(GIFMessage(gmNoDataToWrite));
        TMemoryStream& codeStream = *frameData.FCodeStream;
        output.WriteBuffer(codeStream.Memory(), codeStream.Size());
    }
    if (!data.FCommentLines.empty()) {
        output.WriteByte(GIFExtensionIntroducer);
        output.WriteByte(ExtensionLabels[ekComment]);
        WriteSubBlocks(output, &data.FCommentLines);
    }
    output.WriteByte(GIFTrailer);

    if (withLength) {
        const auto length = uint32_t(output.Size() - 4);
        StoreLE32(output.Memory(), length);
    }
    destination.WriteBuffer(output.Memory(), output.Size());
}

void TGIFImage::WriteHeader(TStream& stream) const {
    // A picture that never had a version (none is set until frames come in) is written as
    // the older one.
    const TGIFFormatVersion version = FFormatVersion == fv89a ? fv89a : fv87a;
    stream.WriteBuffer("GIF", 3);
    stream.WriteBuffer(GIFVersionTexts[version], 3);
}

void TGIFImage::WriteScreenDescriptor(TStream& stream) {
    const TGIFData& data = *FPictureData;
    stream.WriteWord(FLogicalWidth);
    stream.WriteWord(FLogicalHeight);
    uint8_t packed = 0;
    uint8_t background = 0;
    if (data.FGlobalColors.Count > 0) {
        const int bits = ColorBitsOf(data.FGlobalColors.Count);
        // Global table flag, colour resolution, sort flag 0, table size.
        packed = uint8_t(0x80 | (bits - 1) << 4 | ((data.FColorBits - 1) & 7));
        background = uint8_t(std::max(ColorIndexOf(data.FGlobalColors, FScreenBackground), 0));
    }
    stream.WriteByte(packed);
    stream.WriteByte(background);
    stream.WriteByte(data.FPixelAspect);
}

void TGIFImage::WriteLoopExtension(TStream& stream) const {
    static constexpr uint8_t start[] = {GIFExtensionIntroducer, ExtensionLabels[ekApplication], 11, 'N', 'E', 'T', 'S', 'C',
                                        'A', 'P', 'E', '2', '.', '0', 3, 1};
    stream.WriteBuffer(start, sizeof start);
    stream.WriteWord(FLoopCount);
    stream.WriteByte(GIFBlockTerminator);
}

void TGIFImage::WriteImageDescriptor(TStream& stream, TGIFFrame& frame) const {
    TGIFItem& data = *frame.FFrameData;
    stream.WriteWord(uint16_t(frame.FPlacement.X));
    stream.WriteWord(uint16_t(frame.FPlacement.Y));
    stream.WriteWord(uint16_t(data.FFrameSize.X));
    stream.WriteWord(uint16_t(data.FFrameSize.Y));
    uint8_t packed = 0;
    if (frame.FLocalColors) {
        const int bits = TableBitsFor(data.FFrameColors.Count);
        data.FColorBits = uint8_t(bits);
        packed |= uint8_t(0x80 | (bits - 1));
    }
    if (frame.FInterlace)
        packed |= 0x40;
    stream.WriteByte(packed);
}
