// TDIB and the ".dib" file format: writing and reading whole files and bodies, the JPEG
// branch of the reader, the clipboard's packed-DIB format, stored form data, and the
// registration of the format with TPicture.
#include "dib/DIB.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/core/Stream.h"
#include "platform/graphics/JPEGImage.h"
#include "platform/graphics/Picture.h"
#include "platform/system/Clipboard.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t FileHeaderSize = int32_t(BitmapFileHeaderSize);

bool GRegistered = false;
bool GExitHookInstalled = false;

// Reads until count bytes are in or the stream has no more; returns how many came.
int64_t ReadUpTo(TStream& stream, uint8_t* buffer, int64_t count) {
    int64_t got = 0;
    while (got < count) {
        const int64_t n = stream.Read(buffer + got, count - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

uint32_t ImageSizeField(const TDIBSharedImage& image) {
    TBitmapInfoHeader header;
    std::memcpy(&header, image.Info(), sizeof(header));
    return header.biSizeImage;
}

}  // namespace

void TDIB::SaveToStream(TStream& stream) {
    if (GetEmpty())
        return;
    const TBitmapFileHeader header =
        MakeBitmapFileHeader(InfoSize() + FileHeaderSize, ImageSizeField(*FImage));
    stream.WriteBuffer(&header, sizeof(header));
    WriteData(stream);
}

void TDIB::WriteData(TStream& stream) {
    if (GetEmpty())
        return;
    GdiFlush();
    stream.WriteBuffer(FImage->Info(), FImage->InfoSize());
    stream.WriteBuffer(FImage->Pixels(), ImageSizeField(*FImage));
}

void TDIB::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t fileHeader[FileHeaderSize];
    const int64_t got = ReadUpTo(stream, fileHeader, FileHeaderSize);
    if (got == 0)
        return;
    if (got < FileHeaderSize)
        RaiseInvalidGraphic("DIB is invalid");
    if (fileHeader[0] == 0xFF && fileHeader[1] == 0xD8) {
        // Data the JPEG reader refuses has no bitmap file header to place its pixels.
        if (!LoadJPEG(stream, start))
            ReadData(stream);
        return;
    }
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        RaiseInvalidGraphic("DIB is invalid");
    // The file size and reserved words are not consulted; the data offset places the pixels.
    TBitmapFileHeader header;
    std::memcpy(&header, fileHeader, sizeof header);
    ReadBody(stream, &header, start);
}

// A JPEG file read as a 24-bit picture. Data the JPEG reader refuses is read on as a DIB
// body from where the reader left the stream; the reader leaves it where it started, so
// such data ends as "DIB is invalid" rather than as an empty picture.
bool TDIB::LoadJPEG(TStream& stream, int64_t start) {
    auto jpeg = std::make_unique<TJPEGImage>();
    // The picture copies the decoded pixels: both copies count against one budget.
    jpeg->SetMemoryBudget(MaxSurfaceBytes, 2);
    stream.SetPosition(start);
    try {
        jpeg->LoadFromStream(stream);
    } catch (const EInvalidGraphic&) {
        return false;
    }
    SetSize(jpeg->Width(), jpeg->Height(), 24);
    Canvas().Draw(0, 0, jpeg.get());
    return true;
}

void TDIB::ReadData(TStream& stream) { ReadBody(stream, nullptr, 0); }

void TDIB::ReadBody(TStream& stream, const TBitmapFileHeader* fileHeader, int64_t fileStart) {
    // The picture switches stores only once the whole body has been read.
    TSharedRef<TDIBSharedImage> store = TSharedRef<TDIBSharedImage>::Make();
    store->ReadFromStream(stream, FImage->PlainMemory(), fileHeader, fileStart);
    UseImage(store.Get());
}

void TDIB::SaveToClipboardFormat(uint16_t& format, HGLOBAL& data, HPALETTE& palette) {
    format = CF_DIB;
    palette = 0;
    TMemoryStream body;
    WriteData(body);
    const size_t size = size_t(body.Size());
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == 0)
        RaiseOutOfMemory();
    void* memory = GlobalLock(block);
    if (memory == nullptr) {
        GlobalFree(block);
        RaiseOutOfMemory();
    }
    if (size > 0)
        std::memcpy(memory, body.Memory(), size);
    GlobalUnlock(block);
    data = block;
}

void TDIB::LoadFromClipboardFormat(uint16_t, HGLOBAL data, HPALETTE) {
    TGlobalMemoryStream stream(data);
    ReadData(stream);
}

void TDIB::DefineProperties(TFiler& filer) {
    TGraphic::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "DIB", [this](TStream& stream) { LoadFromStream(stream); }, nullptr, false);
}

void DIBInitialize() {
    if (GRegistered)
        return;
    GRegistered = true;
    const TGraphicFactory factory = [] { return std::unique_ptr<TGraphic>(std::make_unique<TDIB>()); };
    TPicture::RegisterClipboardFormat(CF_DIB, "TDIB", factory);
    TPicture::RegisterFileFormat("dib", "Device Independent Bitmap", "TDIB", factory);
    if (!GExitHookInstalled) {
        GExitHookInstalled = true;
        // Exit handlers and the platform's own tables are torn down in reverse order of
        // their making: touching the tables first makes them outlive our clean-up.
        LivePaletteCount();
        LiveGlobalBlockCount();
        std::atexit([] { DIBFinalize(); });
    }
}

void DIBFinalize() {
    if (GRegistered) {
        GRegistered = false;
        TPicture::UnregisterGraphicClass("TDIB");
    }
    FreeEmptyImage();
    FreePaletteManager();
}
