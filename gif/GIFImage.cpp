/*
 * Keeps a GIF picture as a list of frames that share one global data record. It answers the
 * graphic framework's questions (size, emptiness, palette, transparency, drawing) from the frame
 * that FCurrentIndex selects. ResetPicture gives fresh global data and drops the frames, while
 * Charge and Release keep FHeldBytes within FMemoryBudget. DecodeFrames makes bitmaps in frame
 * order, handing the second of two large frames to a helper thread kept in FDecodeHelper. Assign
 * either shares another picture's data and copies its frames, or makes a single frame or bitmap
 * the only frame.
 */
#include "gif/GIFImage.h"

#include "gif/GIFCodec.h"
#include "gif/GIFMessages.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/WorkerThread.h"

#include <algorithm>

TGIFImage::TGIFImage() {
    GIFCodecInitialize();
    // Set after ResetPicture, so GetTransparent then depends only on whether some frame has a
    // transparent colour.
    ResetPicture();
    FTransparent = true;
}

TGIFImage::~TGIFImage() {
    // Destruction notifies nobody.
    OnChange = nullptr;
    FPictureData.Reset();
    DeleteAllFrames();
}

void TGIFImage::ResetPicture() {
    FPictureData = TSharedRef<TGIFData>::Make();
    DeleteAllFrames();
    // Gives back to the budget what ReadExtensions booked for extensions and comments, so
    // FHeldBytes stops counting them once they are gone.
    Release(FExtensionBytes);
    FExtensionBytes = 0;
    FDamaged = false;
    // -1 means no current frame: Draw, BackColor, GetWidth and GetHeight return early on it.
    FCurrentIndex = -1;
    FScreenBackground = clNone;
    FLoopCount = 1;
    FLoops = false;
    FFormatVersion = fvUnknown;
}

void TGIFImage::DeleteAllFrames() {
    // Frames go in list order; the list is emptied in one step, so long lists stay cheap.
    TFrameList frames = std::move(FFrameList);
    // A moved-from vector is valid but its contents are unspecified; clear makes it certainly
    // empty.
    FFrameList.clear();
    for (auto& frame : frames)
        frame.reset();
}

void TGIFImage::Charge(int64_t bytes) {
    // Subtracting held from budget, instead of adding bytes to held, keeps a huge request from
    // overflowing the sum. The message rounds the budget and the request up to whole MiB and the
    // held amount down: a 1-byte request shows as 1 MiB, and the default budget of 2^30 bytes
    // shows as 1024.
    if (bytes > FMemoryBudget - FHeldBytes)
        RaiseOutOfResources(FormatText(
            "The GIF picture needs more memory than its budget of %lld MiB allows (%lld MiB "
            "held, %lld MiB more asked for)",
            (long long)((FMemoryBudget + (1 << 20) - 1) >> 20), (long long)(FHeldBytes >> 20),
            (long long)((bytes + (1 << 20) - 1) >> 20)));
    FHeldBytes += bytes;
}

void TGIFImage::Clear() {
    ResetPicture();
    Changed(this);
}

void TGIFImage::SetWidth(int) {
    RaiseInvalidGraphicOperation(GIFMessage(gmCannotChangeSize));
}

void TGIFImage::SetHeight(int) {
    RaiseInvalidGraphicOperation(GIFMessage(gmCannotChangeSize));
}

TGIFFrame& TGIFImage::FrameAt(int index) const {
    if (index < 0 || index >= FrameCount())
        RaiseListIndexError(index);
    return *FFrameList[size_t(index)];
}

uint16_t TGIFImage::LogicalWidth() {
    // ResetPicture does not clear FLogicalWidth, so GetEmpty is checked to report 0 once the
    // frames are gone.
    return GetEmpty() ? 0 : FLogicalWidth;
}

uint16_t TGIFImage::LogicalHeight() {
    return GetEmpty() ? 0 : FLogicalHeight;
}

void TGIFImage::ReportProgress(TGraphic* picture, TProgressStage stage, uint8_t percentDone,
                               const std::string& message) {
    if (picture)
        picture->Progress(picture, stage, percentDone, false, Rect(0, 0, 0, 0), message);
}

// ---- the picture's view of its current frame ----

bool TGIFImage::GetEmpty() {
    if (FFrameList.empty())
        return true;
    // With FCurrentIndex at -1, frame 0 decides. A frame counts as non-empty when it has a bitmap
    // or compressed data of nonzero size.
    TGIFFrame& frame = FrameAt(std::max(FCurrentIndex, 0));
    if (frame.FFrameBitmap)
        return false;
    TMemoryStream* codeStream = frame.FFrameData->FCodeStream.get();
    return codeStream == nullptr || codeStream->Size() == 0;
}

int TGIFImage::GetWidth() {
    // The index checks come before GetEmpty, so FrameAt is never reached with an index out of
    // range; AsBitmap may have to decode the frame to learn its size.
    if (FCurrentIndex < 0 || FCurrentIndex >= FrameCount() || GetEmpty())
        return 0;
    return FrameAt(FCurrentIndex).AsBitmap().Width();
}

int TGIFImage::GetHeight() {
    if (FCurrentIndex < 0 || FCurrentIndex >= FrameCount() || GetEmpty())
        return 0;
    return FrameAt(FCurrentIndex).AsBitmap().Height();
}

TColor TGIFImage::BackColor() {
    if (FrameCount() <= 0 || FCurrentIndex < 0)
        return clNone;
    return FrameAt(FCurrentIndex).TransColor();
}

TBitmap& TGIFImage::CurrentBitmap() {
    if (!FFrameList.empty()) {
        const bool inside = FCurrentIndex >= 0 && FCurrentIndex < FrameCount();
        // An index outside the list falls back to frame 0 without changing FCurrentIndex.
        return FrameAt(inside ? FCurrentIndex : 0).AsBitmap();
    }
    FCurrentIndex = 0;
    TBitmap empty;
    // Without frames, an empty bitmap becomes the only frame, so a bitmap reference can still be
    // returned.
    AssignBitmap(empty);
    return FrameAt(FCurrentIndex).AsBitmap();
}

HPALETTE TGIFImage::GetPalette() {
    if (FFrameList.empty())
        return 0;
    return CurrentBitmap().Palette();
}

bool TGIFImage::GetTransparent() {
    if (!FTransparent)
        return false;
    return std::any_of(FFrameList.begin(), FFrameList.end(),
                       [](const auto& frame) { return frame->TransColor() != clNone; });
}

bool TGIFImage::Equals(TGraphic* other) {
    // Equal only when both hold the same TGIFData record, as AssignImage makes them; pixels are
    // not compared.
    const auto* picture = dynamic_cast<const TGIFImage*>(other);
    return picture != nullptr && picture->FPictureData == FPictureData;
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (FCurrentIndex >= 0)
        FrameAt(FCurrentIndex).DrawFrame(canvas, rect, GetTransparent());
}

void TGIFImage::UpdateLogicalSize() {
    FLogicalWidth = 0;
    FLogicalHeight = 0;
    for (size_t index = 0; index < FFrameList.size(); ++index) {
        TGIFFrame& frame = *FFrameList[index];
        // Each frame reaches to its size plus its placement, and the largest reach wins: a 100x50
        // frame at (20,10) and a 40x80 frame at (0,0) give 120x80.
        FLogicalWidth =
            uint16_t(std::max(int(FLogicalWidth), frame.FrameWidth() + frame.FPlacement.X));
        FLogicalHeight =
            uint16_t(std::max(int(FLogicalHeight), frame.FrameHeight() + frame.FPlacement.Y));
    }
}

void TGIFImage::DecodeAll() {
    DecodeFrames(0, FrameCount());
    // DecodeFrames alone keeps the helper for a later call; after a full pass it is dropped.
    FDecodeHelper.reset();
}

void TGIFImage::DecodeFrames(int first, int last) {
    // last is clamped to the frame count and first to 0, so DecodeFrames(0, INT_MAX) covers every
    // frame.
    const int count = std::min(last, FrameCount());
    std::unique_ptr<TWorkerThread>& helper = FDecodeHelper;
    for (int index = std::max(first, 0); index < count; ++index) {
        try {
            if (index + 1 < count && CanDecodeSideBySide(index)) {
                if (!helper)
                    helper = std::make_unique<TWorkerThread>();
                if (DecodeSideBySide(index, *helper)) {
                    // Both frames of the pair are done, so index + 1 is skipped as well.
                    ++index;
                    continue;
                }
            }
            // The one-frame path, also taken when the pair could not be set up.
            FrameAt(index).AsBitmap();
        } catch (const EAbort&) {
            // The user stopped the decoding: the frames from here on are given up.
            while (FrameCount() > index)
                FFrameList.pop_back();
            FDamaged = true;
            return;
        }
    }
}


// Two frames can be decoded at once when nobody listens to the progress (which must come from
// this thread, frame by frame), both still need decoding, they do not share their compressed
// data, and the second is large enough to be worth a handover.
bool TGIFImage::CanDecodeSideBySide(int index) {
    if (HasProgressHandler())
        return false;
    TGIFFrame& first = FrameAt(index);
    TGIFFrame& second = FrameAt(index + 1);
    const TPoint size = second.FFrameData->FFrameSize;
    // Negative sizes count as 0, and the product is taken in 64 bits so that 65535x65535 fits. A
    // 256x128 frame gives 32768 and just reaches DecodeSideBySidePixels.
    return first.NeedsDecoding() && second.NeedsDecoding() &&
           first.FFrameData.Get() != second.FFrameData.Get() &&
           int64_t(std::max(size.X, 0)) * std::max(size.Y, 0) >= DecodeSideBySidePixels;
}

// Frames index and index + 1: the helper thread runs the second one's decoder while this
// thread decodes the first; both bitmaps are then loaded here, in frame order, and errors
// come out as they would one frame after the other. False (nothing done) when the second
// frame's pixels cannot be set up; AsBitmap then meets the same error in turn.
bool TGIFImage::DecodeSideBySide(int index, TWorkerThread& helper) {
    TGIFFrame& first = FrameAt(index);
    TGIFFrame& second = FrameAt(index + 1);
    std::unique_ptr<TSurface> secondSurface;
    int64_t secondCharge = 0;
    try {
        // The second frame's memory is booked first. Every failure below returns it with
        // ReleaseDecoding, and success keeps it through SettleDecoding.
        secondCharge = second.ChargeDecoding();
    } catch (...) {
        return false;
    }
    try {
        secondSurface = second.StartSurface();
    } catch (...) {
        second.ReleaseDecoding(secondCharge);
        return false;
    }
    uint8_t* const secondPixels = TGIFFrame::SurfacePixels(secondSurface.get());
    bool secondDamaged = false;
    std::exception_ptr secondError;
    {
        // Declared before the task starts, so it is destroyed after the first frame's decode even
        // when that throws. Everything that reads secondDamaged or secondError comes after this
        // block.
        TWorkerWait waitForSecond(helper);
        helper.Start([&second, secondPixels, &secondDamaged, &secondError] {
            try {
                second.DecodePixels(secondPixels, false, secondDamaged);
            } catch (...) {
                // Kept here and rethrown only after the first frame is loaded, so errors surface
                // in frame order.
                secondError = std::current_exception();
            }
        });
        try {
            first.AsBitmap();
        } catch (...) {
            // When the first frame fails, its error is the one thrown and any error of the second
            // is dropped.
            second.ReleaseDecoding(secondCharge);
            throw;
        }
    }
    second.NewBitmap();
    if (secondError) {
        second.ReleaseDecoding(secondCharge);
        std::rethrow_exception(secondError);
    }
    try {
        second.LoadSurface(std::move(secondSurface), secondDamaged);
    } catch (...) {
        second.ReleaseDecoding(secondCharge);
        throw;
    }
    second.SettleDecoding(secondCharge);
    return true;
}

// ---- copying ----

void TGIFImage::Assign(TPersistent* source) {
    if (source == nullptr) {
        ResetPicture();
        Changed(this);
    } else if (source == this) {
        // Without this, AssignImage would delete the very frames it is about to copy.
        return;
    } else if (auto* picture = dynamic_cast<TGIFImage*>(source)) {
        AssignImage(*picture);
    } else if (auto* frame = dynamic_cast<TGIFFrame*>(source)) {
        AssignFrame(*frame);
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        AssignBitmap(*bitmap);
    } else {
        TGraphic::Assign(source);
    }
}

void TGIFImage::AssignImage(TGIFImage& source) {
    // Shared, not copied, so Equals holds between the two pictures.
    FPictureData = source.FPictureData;
    FFormatVersion = source.FFormatVersion;
    FScreenBackground = source.FScreenBackground;
    FLoopCount = source.FLoopCount;
    FLoops = source.FLoops;
    FDamaged = source.FDamaged;
    DeleteAllFrames();
    for (int index = 0; index < source.FrameCount(); ++index) {
        TGIFFrame& sourceFrame = source.FrameAt(index);
        auto frame = std::make_unique<TGIFFrame>(this);
        frame->Assign(&sourceFrame);
        frame->FLocalColors = sourceFrame.FLocalColors;
        FFrameList.push_back(std::move(frame));
    }
    // Copied as they stand rather than recomputed from the frames.
    FLogicalWidth = source.FLogicalWidth;
    FLogicalHeight = source.FLogicalHeight;
    FCurrentIndex = source.FCurrentIndex;
    Changed(this);
}

void TGIFImage::AssignFrame(TGIFFrame& source) {
    // The global data the frame's colours belong to, held across the reset below.
    TSharedRef<TGIFData> ownerData;
    if (source.FOwnerImage)
        ownerData = source.FOwnerImage->FPictureData;
    // A frame of this very picture would be freed by the reset: keep it until it is copied.
    std::unique_ptr<TGIFFrame> keptFrame;
    if (source.FOwnerImage == this) {
        auto found = std::find_if(FFrameList.begin(), FFrameList.end(),
                                  [&](const auto& frame) { return frame.get() == &source; });
        if (found != FFrameList.end()) {
            // Moved out before ResetPicture deletes the frames, so source stays alive until
            // keptFrame leaves scope.
            keptFrame = std::move(*found);
            FFrameList.erase(found);
        }
    }
    ResetPicture();
    // Only the global colour settings are carried over; the comment and other data start fresh.
    if (ownerData) {
        FPictureData->FPixelAspect = ownerData->FPixelAspect;
        FPictureData->FColorBits = ownerData->FColorBits;
        FPictureData->FColorResolution = ownerData->FColorResolution;
        FPictureData->FGlobalColors = ownerData->FGlobalColors;
    }
    // Pushed before Assign so the new frame already belongs to this picture, with FCurrentIndex 0.
    FFrameList.push_back(std::make_unique<TGIFFrame>(this));
    FCurrentIndex = FrameCount() - 1;
    FFrameList.back()->Assign(&source);
    // ResetPicture left the version unknown; it becomes 87a unless the frame's Assign changed it.
    if (FFormatVersion == fvUnknown)
        FFormatVersion = fv87a;
    Changed(this);
}

void TGIFImage::AssignTo(TPersistent* destination) {
    if (auto* picture = dynamic_cast<TGIFImage*>(destination)) {
        picture->Assign(this);
    } else if (auto* graphic = dynamic_cast<TGraphic*>(destination)) {
        // An empty picture empties the destination, and an index of -1 hands over frame 0 through
        // CurrentBitmap.
        if (GetEmpty())
            graphic->Assign(nullptr);
        else if (FCurrentIndex < 0)
            graphic->Assign(&CurrentBitmap());
        else
            FrameAt(FCurrentIndex).AssignTo(graphic);
    } else {
        TGraphic::AssignTo(destination);
    }
}

// ---- loading ----

void TGIFImage::LoadFromStream(TStream& stream) {
    ReadStream(stream.Size() - stream.Position(), stream, true);
}

void TGIFImage::ReadData(TStream& stream) {
    // Read as signed, so a length of 0, or one with the high bit set, leaves the picture reset and
    // empty.
    const auto length = int32_t(stream.ReadDWord());
    ReadStream(length, stream, true);
}
