// Pictures of other kinds made into GIF frames, and the clipboard exchange: a GIF picture goes
// to the clipboard as the bitmap of its first frame together with the whole GIF stream, and
// comes back from the GIF stream (or, failing that, from a bitmap).
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Raster.h"
#include "platform/system/Clipboard.h"
#include "platform/system/GlobalMemory.h"

#include <algorithm>
#include <cstring>

namespace {

bool HasCodeStream(const TGIFFrame& frame) {
    TMemoryStream* codeStream = frame.FrameData().FCodeStream.get();
    return codeStream != nullptr && codeStream->Size() > 0;
}

// Puts the bytes on the clipboard as one movable block under format. When no block can be
// had, nothing is put on (the bitmap beside it is enough for a paste); when the bytes cannot
// be copied in, the block is freed and the error goes on.
void OfferBlock(uint16_t format, TMemoryStream& bytes) {
    const size_t size = size_t(bytes.Size());
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == 0)
        return;
    try {
        TGlobalLock lock(block);
        if (lock.Memory() == nullptr)
            RaiseOutOfMemory();
        if (size > 0)
            std::memcpy(lock.Memory(), bytes.Memory(), size);
        if (SetClipboardData(format, block) == 0)
            GlobalFree(block);  // the clipboard did not take it: it is still ours to free
    } catch (...) {
        GlobalFree(block);
        throw;
    }
}

} // namespace

// ---- pictures into frames ----

int TGIFImage::AddFrame(TPersistent* source) {
    FFrameList.push_back(std::make_unique<TGIFFrame>(this));
    const int index = FrameCount() - 1;
    FCurrentIndex = index;
    FFrameList.back()->Assign(source);
    if (FFormatVersion == fvUnknown)
        FFormatVersion = fv87a;
    if (FrameCount() > 1)
        FFormatVersion = fv89a;
    return index;
}

void TGIFImage::AssignBitmap(TBitmap& source) {
    ResetPicture();
    AddFrame(&source);
    Changed(this);
}

void TGIFFrame::AssignGraphic(TGraphic& source) {
    if (source.Empty()) {
        Assign(nullptr);
        return;
    }
    ResetFrame();
    NewBitmap();
    TBitmap& bitmap = *FFrameBitmap;
    auto* sourceBitmap = dynamic_cast<TBitmap*>(&source);
    try {
        bitmap.Assign(&source);
        if (sourceBitmap)
            bitmap.SetMonochrome(sourceBitmap->Monochrome());
    } catch (const EConvertError&) {
        // A picture the bitmap cannot take over is drawn instead, on fuchsia: whatever the
        // picture leaves uncovered keeps that colour, which becomes the transparent one.
        bitmap.Canvas().Brush.Color = clFuchsia;
        bitmap.SetWidth(source.Width());
        bitmap.SetHeight(source.Height());
        bitmap.Canvas().Draw(0, 0, &source);
    }
    if (source.Transparent()) {
        if (sourceBitmap) {
            FTransColor = sourceBitmap->TransparentColor();
        } else {
            const TColor brush = bitmap.Canvas().Brush.Color;
            // An empty bitmap has no surface to ask; it shows every colour as it is.
            FTransColor = bitmap.Empty() ? brush : GetNearestColor(bitmap.Canvas().Handle(), brush);
        }
    }
    if (FOwnerImage)
        FOwnerImage->UpdateLogicalSize();
}

// ---- the clipboard ----

void TGIFImage::SaveToClipboardFormat(uint16_t& format, HGLOBAL& data, HPALETTE& palette) {
    if (FFrameList.empty())
        return;
    FrameAt(0).AsBitmap().SaveToClipboardFormat(format, data, palette);
    const bool allEncoded = std::all_of(FFrameList.begin(), FFrameList.end(),
                                        [](const auto& frame) { return HasCodeStream(*frame); });
    if (!allEncoded)
        return;
    try {
        TMemoryStream stream;
        WriteStream(stream, true);  // the GIF stream preceded by its 32-bit length
        OfferBlock(GIFClipboardFormat(), stream);
    } catch (...) {
        // The bitmap was made before the failure: it stays on offer (the clipboard owns it
        // from here on) instead of being lost with the error.
        if (data != 0 && SetClipboardData(format, data) == 0)
            GlobalFree(data);
        format = 0;
        data = 0;
        palette = 0;
        throw;
    }
}

void TGIFImage::LoadFromClipboardFormat(uint16_t format, HGLOBAL data, HPALETTE palette) {
    const HGLOBAL block = GetClipboardData(GIFClipboardFormat());
    if (block == 0) {
        TBitmap bitmap;
        bitmap.LoadFromClipboardFormat(format, data, palette);
        AssignBitmap(bitmap);
        return;
    }
    {
        TGlobalLock lock(block);
        if (lock.Memory() == nullptr)
            RaiseReadError();
        TMemoryStream stream;
        stream.WriteBuffer(lock.Memory(), int64_t(GlobalSize(block)));
        stream.SetPosition(0);
        const auto count = int32_t(stream.ReadDWord());
        ReadStream(count, stream, false);
    }
    if (FFrameList.empty())
        return;
    FCurrentIndex = 0;
    // The bitmap beside the GIF stream shows the first frame, which so needs no decoding.
    const HGLOBAL bitmapBlock = GetClipboardData(CF_BITMAP);
    if (bitmapBlock != 0) {
        TGIFFrame& first = FrameAt(0);
        first.NewBitmap();
        first.FFrameBitmap->LoadFromClipboardFormat(CF_BITMAP, bitmapBlock, palette);
    }
}
