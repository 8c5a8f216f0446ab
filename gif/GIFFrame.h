#pragma once
// TGIFFrame: one image block of a GIF picture, its extensions and its bitmap.
#include "gif/Extension.h"
#include "gif/GIFItem.h"
#include "platform/core/Persistent.h"
#include "platform/core/SharedImage.h"
#include "platform/graphics/Bitmap.h"

#include <memory>
#include <vector>

class TCanvas;
class TGIFImage;
class TMemoryStream;
class TStream;

class TGIFFrame : public TPersistent {
  public:
    // A frame of owner (which may be null); the frame is not added to the owner's list.
    explicit TGIFFrame(TGIFImage* owner);
    ~TGIFFrame() override;
    TGIFFrame(const TGIFFrame&) = delete;
    TGIFFrame& operator=(const TGIFFrame&) = delete;

    std::string ClassName() const override { return "TGIFFrame"; }

    // From null (the frame is reset and loses its bitmap), another frame (shares its data,
    // copies its bitmap, placement, timing, transparency and comment), a GIF picture (its
    // current frame, or frame 0) or any other picture (it becomes the frame's bitmap; an empty
    // one empties the frame). Afterwards the owner's logical size is brought up to date.
    void Assign(TPersistent* source) override;
    // Into a frame or GIF picture (which assigns this frame) or into another picture (which
    // assigns the bitmap; a bitmap also takes the transparent colour).
    void AssignTo(TPersistent* destination) override;

    // Fresh, empty data and default settings; the bitmap and the extensions stay.
    void ResetFrame();

    // The frame as a bitmap of its own size, owned by the frame; decoded on first use and held.
    // An error leaves the frame with an empty bitmap, so the next call decodes again.
    TBitmap& AsBitmap();
    // 0 when the frame has neither a bitmap nor compressed data; else the bitmap's size.
    int FrameWidth();
    int FrameHeight();
    // The lines of the frame's last comment extension; one is appended when there is none.
    TStringList& FrameComment();
    // Draws the bitmap stretched into rect; with transparent set, pixels of TransColor are
    // left out.
    void DrawFrame(TCanvas& canvas, const TRect& rect, bool transparent);
    // Replaces the bitmap by a new, empty one.
    void NewBitmap();
    // Gives up the compressed data and its share of the owner's memory budget: the frame keeps
    // its size, placement, colours, timing and extensions, but cannot be decoded (again). For
    // readers that take what they need of each frame as it is read.
    void ReleaseCodeStream();
    // The frame's colour indices as its data holds them, one byte per pixel, rows bottom-up
    // and padded to 4 bytes. Unlike the bitmap's, they are not masked to the colour table's
    // bits, so an index past the table's end (a transparent index, for one) can be told apart.
    // Damaged data decodes as far as it goes and sets damaged; other failures are AsBitmap's.
    std::vector<uint8_t> DecodeIndices(bool& damaged) const;
    // The transparent index of the last graphic control extension; -1 when it sets none.
    int TransparentIndex() const;
    // Writes the frame as a Windows bitmap file (headers, colour table, decoded pixels) into
    // stream, from its start, and leaves the stream at position 0.
    void BuildBitmapStream(TMemoryStream& stream);

    // The writer's side. UpdateGraphicControl brings the last graphic control extension in line
    // with DelayMs, TransColor and Disposal (making one when any of them is set) and drops
    // comment extensions without lines. EncodeBitmap compresses the bitmap (paletted bitmaps
    // as they are, others reduced to 256 colours, grey ones to greys); EncodeBitmapStream
    // compresses a 1-, 4- or 8-bit Windows bitmap file held in stream. Both raise
    // EInvalidGraphicOperation: "No GIF Data to write" without a bitmap, "GIF image encoding
    // error" for a bitmap file they cannot take. An abort from the progress handler resets the
    // frame (ResetFrame); any other failure leaves it without compressed data.
    void UpdateGraphicControl();
    void EncodeBitmap();
    void EncodeBitmapStream(TMemoryStream& stream);

    // Settings for frames that are written: the display time, the colour shown transparent
    // (clNone for none), the disposal method 0..7 and the reduction of a deep-colour bitmap
    // to greys instead of its most frequent colours.
    void SetDelayMs(uint16_t value) { FDelayMs = value; }
    void SetTransColor(TColor value) { FTransColor = value; }
    void SetDisposal(uint8_t value) { FDisposal = uint8_t(value & 7); }
    void SetGreyConverted(bool value) { FGreyConverted = value; }

    TGIFImage* OwnerImage() const { return FOwnerImage; }
    TPoint Placement() const { return FPlacement; }
    bool Interlace() const { return FInterlace; }
    bool Damaged() const { return FDamaged; }
    bool GreyConverted() const { return FGreyConverted; }
    TColor TransColor() const { return FTransColor; }
    uint16_t DelayMs() const { return FDelayMs; }
    uint8_t Disposal() const { return FDisposal; }
    bool LocalColors() const { return FLocalColors; }
    // The shared data, the extensions read before the image block (may be null) and the
    // bitmap as held (null before the first AsBitmap), for the unit's other parts and tests.
    TGIFItem& FrameData() const { return *FFrameData; }
    const TExtensionList* ExtensionList() const { return FExtensionList.get(); }
    TBitmap* FrameBitmap() const { return FFrameBitmap.get(); }

  private:
    friend class TGIFImage;

    // BuildBitmapStream in three steps, so that the middle one can run on another thread.
    // StartBitmapStream sizes the stream and writes the headers and colours; it returns where
    // the pixels go and puts the compressed data's position at its start. DecodePixels reads
    // only the compressed data and writes only pixels: it touches no picture, bitmap or
    // frame field. EndBitmapStream records the damage and rewinds the stream.
    uint8_t* StartBitmapStream(TMemoryStream& stream);
    void DecodePixels(uint8_t* pixels, bool reportProgress, bool& damaged) const;
    void EndBitmapStream(TMemoryStream& stream, bool damaged);
    // AsBitmap's steps, which make the bitmap that the built stream would load without the
    // stream (its headers, its colour table read back, a second copy of the pixels): cheap
    // enough for pictures of many small frames. StartSurface checks and makes the zero-filled
    // pixels with the stream's colour table (null for a frame of width or height 0) and puts
    // the compressed data's position at its start; DecodePixels fills SurfacePixels (the
    // surface's, or a place for none); LoadSurface records the damage and gives the pixels
    // to the bitmap as loading the stream would.
    std::unique_ptr<TSurface> StartSurface();
    static uint8_t* SurfacePixels(TSurface* surface);
    void LoadSurface(std::unique_ptr<TSurface> surface, bool damaged);
    // Whether AsBitmap would decode: no bitmap with pixels yet, and compressed data.
    bool NeedsDecoding() const;
    // The owner's memory budget around a decoding: ChargeDecoding books what decoding needs
    // at its peak or raises EOutOfResources; SettleDecoding keeps what the finished bitmap
    // holds, ReleaseDecoding gives everything back after a failure. The peak is booked as
    // the pixels twice (a built stream and the bitmap), so that the budget's limits stay the
    // same whether a bitmap is made through a stream or straight from its surface.
    int64_t ChargeDecoding();
    void SettleDecoding(int64_t charged);
    void ReleaseDecoding(int64_t charged);
    // Books the frame's record and compressed data with the owner after ReadFrame.
    void ChargeRecord();

    // Reads the image descriptor, the local colour table and the compressed data that follow
    // an image separator.
    void ReadFrame(TStream& stream);
    // From a picture of another kind: the bitmap takes it over, or, when it cannot, the
    // picture is drawn on fuchsia.
    void AssignGraphic(TGraphic& source);

    TGIFImage* FOwnerImage;
    std::unique_ptr<TBitmap> FFrameBitmap;
    TSharedRef<TGIFItem> FFrameData;
    std::unique_ptr<TExtensionList> FExtensionList;
    TPoint FPlacement;
    bool FInterlace = false;
    bool FDamaged = false;
    bool FGreyConverted = false;
    TColor FTransColor = clNone;
    uint16_t FDelayMs = 0;
    uint8_t FDisposal = 0;
    bool FLocalColors = false;
    // What this frame has booked with its owner's budget: the record and compressed data,
    // and the decoded bitmap.
    int64_t FRecordBytes = 0;
    int64_t FBitmapBytes = 0;
};
