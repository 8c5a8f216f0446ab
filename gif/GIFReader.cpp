// The GIF stream reader: fills a TGIFImage from a GIF87a or GIF89a stream, keeping every
// frame's compressed data as the stream holds it.
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "platform/core/BufferedReadStream.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/WorkerThread.h"

#include <algorithm>

namespace {

// Longest loop count a looping extension can ask for.
constexpr int MaxLoopCount = 30000;

bool AtEnd(TStream& stream) {
    return stream.Position() >= stream.Size();
}

bool SameLetters(const uint8_t* bytes, const char* text) {
    for (int index = 0; index < 3; ++index) {
        auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(bytes[index]) != lower(text[index]))
            return false;
    }
    return true;
}

// The next byte that is not 0, or 0 when the stream ends first: zero bytes between blocks
// are skipped.
uint8_t NextIntroducer(TStream& stream) {
    uint8_t byte = 0;
    while (stream.Read(&byte, 1) == 1)
        if (byte != 0)
            return byte;
    return 0;
}

// What one line of a string list holds: its slot in the list (twice, for the list's growth)
// and its heap block when it is too long to be kept inside the string.
int64_t LineBytes(size_t length) {
    const int64_t slot = 2 * int64_t(sizeof(std::string));
    return slot + (length >= sizeof(std::string) / 2 ? int64_t(length) + 17 : 0);
}

// Data sub-blocks, one line each, up to the terminator or the end of the stream; a block cut
// short keeps the bytes that are there. charge(bytes) books memory with the picture's budget
// before it is taken and raises when it does not fit.
template <typename TChargeMemory>
void ReadSubBlocks(TStream& stream, TStringList& lines, const TChargeMemory& charge) {
    for (;;) {
        uint8_t length = 0;
        if (stream.Read(&length, 1) != 1 || length == 0)
            return;
        charge(LineBytes(length));
        std::string block(length, '\0');
        block.resize(size_t(stream.Read(block.data(), length)));
        lines.push_back(std::move(block));
        if (AtEnd(stream))
            return;
    }
}

// One extension after its introducer. The fixed parts are taken as far as the stream holds
// them; the rest stays 0. charge is as for ReadSubBlocks; a template, as it is called for
// every extension.
template <typename TChargeMemory>
std::unique_ptr<TExtension> ReadExtension(TStream& stream, const TChargeMemory& charge) {
    charge(int64_t(sizeof(TExtension)) + 32);
    auto extension = std::make_unique<TExtension>();
    const uint8_t label = stream.ReadByte();
    const auto* known = std::find(std::begin(ExtensionLabels), std::end(ExtensionLabels), label);
    if (known == std::end(ExtensionLabels))
        RaiseInvalidGraphicOperation(
            FormatText(GIFMessage(gmUnrecognizedExtension).c_str(), unsigned(label)));
    extension->FBlockKind = TExtensionKind(known - std::begin(ExtensionLabels));
    stream.Read(extension->FFixedPart.data(), ExtensionFixedBytes[extension->FBlockKind]);
    // A graphic control is always its fixed part, whatever the block-size byte says; no
    // sub-blocks follow.
    if (extension->FBlockKind == ekGraphicControl)
        return extension;
    extension->FSubBlocks = std::make_unique<TStringList>();
    ReadSubBlocks(stream, *extension->FSubBlocks, charge);
    return extension;
}

// How far ahead of the walk through a frame's block lengths their bytes are asked for.
constexpr int64_t PrefetchDistance = 2048;

// Copies the minimum code size byte, just read from the stream, and the data sub-blocks after
// it into codeStream, terminator included, one block at a time as the stream gives them. A
// block cut short is left out and marks the frame damaged, as does data without any block.
void CopyDataSubBlocks(TStream& stream, uint8_t minimumCodeSize, TMemoryStream& codeStream,
                       bool& damaged) {
    // A stream in memory is measured where it lies and copied in one piece: for pictures of
    // many small frames the copying block by block cost as much as decoding their pixels.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        const uint8_t* bytes = memory->Memory();
        const int64_t size = memory->Size();
        const int64_t start = memory->Position();
        int64_t end = start;
        bool cutShort = false;
        for (;;) {
            if (end >= size) {
                damaged = damaged || end == start;
                break;
            }
            // Each length byte says where the next one is, so the walk waits on every load;
            // asking for the bytes a few blocks ahead keeps it from waiting on memory.
            if (size - end > PrefetchDistance)
                __builtin_prefetch(bytes + end + PrefetchDistance);
            const int64_t length = bytes[end];
            if (length > size - end - 1) {
                damaged = true;
                cutShort = true;
                break;
            }
            end += 1 + length;
            if (length == 0)
                break;
        }
        // The byte before the blocks is the minimum code size: one allocation takes both.
        memory->SetPosition(start - 1);
        codeStream.ReadFrom(stream, 1 + end - start);
        // A block cut short is read to the end of the stream, as the copy block by block does.
        if (cutShort)
            memory->SetPosition(size);
        codeStream.ShrinkToFit();
        return;
    }
    codeStream.WriteByte(minimumCodeSize);
    uint8_t block[256];
    bool anyBlock = false;
    for (;;) {
        if (stream.Read(block, 1) != 1) {
            damaged = damaged || !anyBlock;
            break;
        }
        anyBlock = true;
        const int64_t length = block[0];
        if (stream.Read(block + 1, length) != length) {
            damaged = true;
            break;
        }
        codeStream.WriteBuffer(block, 1 + length);
        if (length == 0)
            break;
    }
    codeStream.ShrinkToFit();
}

} // namespace

void TGIFImage::ReadStream(int64_t count, TStream& source, bool decodeFirst,
                           const TFrameReadHandler& frameRead) {
    ResetPicture();
    struct TFrameReadScope {
        const TFrameReadHandler*& Handler;
        std::unique_ptr<TWorkerThread>& Helper;
        ~TFrameReadScope() {
            Handler = nullptr;
            Helper.reset();
        }
    } scope{FFrameRead, FDecodeHelper};
    FFrameRead = frameRead ? &frameRead : nullptr;
    if (count > 0) {
        // A memory stream's own bytes are read where they are (frames copy what they keep);
        // any other source is read through a buffer, never held whole.
        auto* memory = dynamic_cast<TMemoryStream*>(&source);
        const int64_t position = memory ? memory->Position() : 0;
        if (memory && count <= memory->Size() - position) {
            TBorrowedMemoryStream stream(memory->Memory() + position, count);
            memory->SetPosition(position + count);
            ReadBlocks(stream);
        } else {
            // A source that says it holds fewer bytes than the count fails at once, as it
            // would if it were copied first.
            if (count > source.Size() - source.Position())
                RaiseReadError();
            TBufferedReadStream stream(source, count);
            ReadBlocks(stream);
        }
    }
    if (!FFrameList.empty()) {
        FCurrentIndex = 0;
        if (decodeFirst) {
            try {
                FFrameList.front()->AsBitmap();
            } catch (...) {
                FFrameList.erase(FFrameList.begin());
                throw;
            }
        }
    }
    SetPaletteModified(true);
    Changed(this);
}

void TGIFImage::ReadBlocks(TStream& stream) {
    uint8_t signature[3] = {};
    if (stream.Read(signature, 3) != 3 || !SameLetters(signature, "GIF"))
        RaiseInvalidGraphicOperation(GIFMessage(gmUnknownVersion));
    uint8_t version[3] = {};
    const bool complete = stream.Read(version, 3) == 3;
    if (complete && SameLetters(version, GIFVersionTexts[fv87a]))
        FFormatVersion = fv87a;
    else if (complete && SameLetters(version, GIFVersionTexts[fv89a]))
        FFormatVersion = fv89a;
    else
        RaiseInvalidGraphicOperation(GIFMessage(gmUnknownVersion));

    // The logical screen descriptor; bytes the stream does not hold read as 0.
    uint8_t screen[7] = {};
    stream.Read(screen, sizeof screen);
    FLogicalWidth = LoadLE16(screen);
    FLogicalHeight = LoadLE16(screen + 2);
    const uint8_t packed = screen[4];
    const uint8_t background = screen[5];
    TGIFData& data = *FPictureData;
    data.FColorBits = uint8_t((packed & 7) + 1);
    data.FColorResolution = uint8_t(((packed >> 4) & 7) + 1);
    data.FPixelAspect = screen[6];
    if (packed & 0x80) {
        data.FGlobalColors.Count = 1 << data.FColorBits;
        stream.Read(data.FGlobalColors.RGB, 3 * int64_t(data.FGlobalColors.Count));
        if (background < data.FGlobalColors.Count)
            FScreenBackground = data.FGlobalColors.ColorAt(background);
    }

    uint8_t introducer = NextIntroducer(stream);
    while (introducer != 0 && introducer != GIFTrailer && !AtEnd(stream)) {
        std::unique_ptr<TExtensionList> pending;
        ReadExtensions(stream, introducer, pending);
        if (introducer == GIFImageSeparator)
            ReadImageBlock(stream, introducer, pending);
        else
            SettleTrailingExtensions(introducer, pending);
    }
}

void TGIFImage::ReadExtensions(TStream& stream, uint8_t& introducer,
                               std::unique_ptr<TExtensionList>& pending) {
    while (introducer == GIFExtensionIntroducer) {
        std::unique_ptr<TExtension> extension = ReadExtension(stream, [this](int64_t bytes) {
            Charge(bytes);
            FExtensionBytes += bytes;
        });
        // Extensions before a plain-text block belong to the text, which is not shown.
        if (extension->FBlockKind == ekPlainText)
            DisposeExtensions(pending);
        if (extension->FBlockKind == ekPlainText || extension->FBlockKind == ekApplication) {
            if (IsLoopExtension(*extension)) {
                const std::string& block = extension->FSubBlocks->front();
                const int count = LoadLE16(reinterpret_cast<const uint8_t*>(block.data() + 1));
                FLoops = true;
                FLoopCount = uint16_t(std::min(count, MaxLoopCount));
            }
        } else {
            if (!pending)
                pending = std::make_unique<TExtensionList>();
            pending->push_back(std::move(extension));
        }
        introducer = AtEnd(stream) ? GIFTrailer : NextIntroducer(stream);
    }
    if (pending && pending->empty())
        DisposeExtensions(pending);
}

void TGIFImage::ReadImageBlock(TStream& stream, uint8_t& introducer,
                               std::unique_ptr<TExtensionList>& pending) {
    auto frame = std::make_unique<TGIFFrame>(this);
    const TGIFColorSet& globalColors = FPictureData->FGlobalColors;
    if (globalColors.Count > 0)
        frame->FFrameData->FColorBits = uint8_t(ColorBitsOf(globalColors.Count));
    frame->FExtensionList = std::move(pending);
    frame->ReadFrame(stream);
    frame->ChargeRecord();
    FFrameList.push_back(std::move(frame));
    if (FFrameRead)
        (*FFrameRead)(FrameCount() - 1);
    // Anything after an image block that cannot start a block ends the stream quietly.
    introducer = AtEnd(stream) ? GIFTrailer : NextIntroducer(stream);
    if (introducer != GIFExtensionIntroducer && introducer != GIFImageSeparator &&
        introducer != GIFTrailer)
        introducer = 0;
}

void TGIFImage::SettleTrailingExtensions(uint8_t introducer,
                                         std::unique_ptr<TExtensionList>& pending) {
    TStringList& comment = PictureComment();
    if (comment.empty() && pending) {
        // Comments after the last image block become the picture's comment.
        for (const auto& extension : *pending) {
            if (extension->FBlockKind != ekComment)
                continue;
            if (!comment.empty())
                comment.push_back("\r\n\r\n");
            if (extension->FSubBlocks)
                comment.insert(comment.end(), extension->FSubBlocks->begin(),
                               extension->FSubBlocks->end());
        }
        DisposeExtensions(pending);
        return;
    }
    DisposeExtensions(pending);
    if (introducer != 0 && introducer != GIFTrailer)
        RaiseInvalidGraphicOperation(GIFMessage(gmStreamReadError));
}

void TGIFFrame::ReadFrame(TStream& stream) {
    TGIFItem& data = *FFrameData;
    data.FCodeStream = std::make_unique<TMemoryStream>();
    try {
        uint8_t descriptor[9];
        stream.ReadBuffer(descriptor, sizeof descriptor);
        const uint16_t left = LoadLE16(descriptor);
        const uint16_t top = LoadLE16(descriptor + 2);
        uint16_t width = LoadLE16(descriptor + 4);
        uint16_t height = LoadLE16(descriptor + 6);
        const uint8_t packed = descriptor[8];
        FInterlace = (packed & 0x40) != 0;
        if (packed & 0x80) {
            data.FColorBits = uint8_t((packed & 7) + 1);
            FLocalColors = true;
            data.FFrameColors.Count = 1 << data.FColorBits;
            stream.ReadBuffer(data.FFrameColors.RGB, 3 * int64_t(data.FFrameColors.Count));
        } else {
            FLocalColors = false;
            data.FFrameColors = FOwnerImage->FPictureData->FGlobalColors;
        }
        // The minimum code size is checked by the decoder.
        const uint8_t minimumCodeSize = stream.ReadByte();
        CopyDataSubBlocks(stream, minimumCodeSize, *data.FCodeStream, FDamaged);
        data.FCodeStream->SetPosition(0);

        if (width == 0)
            width = FOwnerImage->FLogicalWidth;
        if (height == 0)
            height = FOwnerImage->FLogicalHeight;
        FPlacement = TPoint{left, top};
        data.FFrameSize = TPoint{width, height};
        data.FDescriptorFlags = packed;

        // The largest delay and the last extension's transparency and disposal apply.
        FDelayMs = 0;
        if (FExtensionList) {
            for (const auto& extension : *FExtensionList) {
                if (extension->FBlockKind != ekGraphicControl)
                    continue;
                const auto& fixed = extension->FFixedPart;
                const uint8_t flags = fixed[1];
                const int delayMs = LoadLE16(&fixed[2]) * 10;
                const uint8_t transparentIndex = fixed[4];
                if ((flags & 1) == 0)
                    FTransColor = clNone;
                else if (transparentIndex < data.FFrameColors.Count)
                    FTransColor = data.FFrameColors.ColorAt(transparentIndex);
                FDelayMs = uint16_t(std::max(delayMs, int(FDelayMs)));
                FDisposal = uint8_t((flags >> 2) & 7);
            }
        }
    } catch (...) {
        data.FCodeStream.reset();
        throw;
    }
}
