#pragma once
// TGIFImage: a GIF picture (GIF87a or GIF89a) with its frames, as the platform's picture
// framework sees it.
#include "gif/GIFData.h"
#include "gif/GIFFrame.h"
#include "gif/GIFTypes.h"
#include "platform/core/SharedImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <functional>
#include <memory>
#include <vector>

class TMemoryStream;
class TWorkerThread;

// The memory a picture may hold by default: its frames' records and compressed data, their
// extensions and their decoded bitmaps (1 GiB, like the largest single bitmap).
constexpr int64_t DefaultGIFMemoryBudget = int64_t(1) << 30;

class TGIFImage : public TGraphic {
  public:
    TGIFImage();
    ~TGIFImage() override;

    std::string ClassName() const override { return "TGIFImage"; }

    // Null empties the picture; another GIF picture is shared (data) and copied (frames,
    // settings); a frame or a platform bitmap becomes the only frame. Other sources are asked
    // to assign themselves (the impossible-assignment error when they cannot).
    void Assign(TPersistent* source) override;
    // Into a GIF picture (which assigns this one) or into another picture (which takes the
    // current frame, or is emptied when this picture is empty).
    void AssignTo(TPersistent* destination) override;
    // Draws the current frame stretched into rect; nothing without a current frame.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // The other is a GIF picture that shares this picture's data.
    bool Equals(TGraphic* other) override;
    bool GetEmpty() override;
    // The current frame's own size; 0 when there is no current frame.
    int GetHeight() override;
    int GetWidth() override;
    // The current frame's bitmap palette; 0 without frames.
    HPALETTE GetPalette() override;
    // The Transparent flag is set and some frame has a transparent colour.
    bool GetTransparent() override;
    // A GIF picture has the size of its frames: both raise EInvalidGraphicOperation.
    void SetHeight(int value) override;
    void SetWidth(int value) override;

    // The rest of the stream is a GIF stream; frame 0 is decoded at once.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // A 32-bit little-endian byte count, then that many bytes of GIF stream.
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) override;
    // Builds the whole GIF stream in memory and only then writes it to destination, after
    // its byte count (32-bit little-endian) when withLength is set; a failure leaves the
    // destination untouched. Frames without compressed data are encoded first.
    void WriteStream(TStream& destination, bool withLength);
    // Encodes every frame that has no compressed data and refreshes every frame's graphic
    // control extension.
    void EncodeMissingFrames();
    // With the clipboard open: takes the "GIF Image" block when the clipboard holds one
    // (frame 0 then shows the clipboard's bitmap, when there is one, without decoding);
    // otherwise a bitmap loaded from format and data becomes the only frame.
    void LoadFromClipboardFormat(uint16_t format, HGLOBAL data, HPALETTE palette) override;
    // With the clipboard open: hands out frame 0 as a bitmap in format and data; when every
    // frame has compressed data, also puts the GIF stream (32-bit length first) on the
    // clipboard under "GIF Image" (skipped when no memory block can be had).
    void SaveToClipboardFormat(uint16_t& format, HGLOBAL& data, HPALETTE& palette) override;
    // Appends a frame made from source (a frame, a GIF picture or any other picture) and makes
    // it current; returns its index. The version becomes 87a, or 89a from the second frame on.
    virtual int AddFrame(TPersistent* source);

    // Called with a frame's index as soon as the reader has added the frame to the list, before
    // the next block is read. It may decode frames read so far and give up what it no longer
    // needs of them (TGIFFrame::ReleaseCodeStream); it must not change the list.
    using TFrameReadHandler = std::function<void(int index)>;

    // Replaces the picture's content by the GIF stream in the next count bytes of source.
    // decodeFirst decodes frame 0 at once (an error there removes frame 0 and fails the read).
    // frameRead, when given, sees each frame as it is read.
    void ReadStream(int64_t count, TStream& source, bool decodeFirst,
                    const TFrameReadHandler& frameRead = {});

    // Empties the picture and signals the change.
    void Clear();
    // Fresh global data, no frames, default settings; the logical size is kept.
    void ResetPicture();
    // Makes every frame's bitmap. An abort (EAbort) while decoding frame i removes frames i
    // and later and marks the picture damaged; other errors propagate.
    void DecodeAll();
    // Makes the bitmaps of the frames from first up to (not including) last as DecodeAll does:
    // large frames two at a time, errors in frame order. The helper thread that this takes
    // stays for the next call while ReadStream runs (a reader that decodes frame by frame
    // would otherwise start one for every two frames), and ends with it.
    void DecodeFrames(int first, int last);
    // The pixels from which on a frame is decoded beside the one before it: below them,
    // handing a frame to the helper thread costs about what it saves.
    static constexpr int64_t DecodeSideBySidePixels = 32768;
    // Recomputes the logical screen from the frames' sizes and placements (decoding frames).
    void UpdateLogicalSize();
    // The current frame's bitmap (frame 0's when the index is outside the list).
    TBitmap& CurrentBitmap();
    // The current frame's transparent colour; clNone without a current frame.
    TColor BackColor();

    TGIFFormatVersion FormatVersion() const { return FFormatVersion; }
    int FrameCount() const { return int(FFrameList.size()); }
    // The frame at a 0-based index; outside the list the list's index error.
    TGIFFrame& FrameAt(int index) const;
    int CurrentIndex() const { return FCurrentIndex; }
    // 0 while the picture is empty.
    uint16_t LogicalWidth();
    uint16_t LogicalHeight();
    TColor ScreenBackground() const { return FScreenBackground; }
    bool Loops() const { return FLoops; }
    uint16_t LoopCount() const { return FLoopCount; }
    bool Damaged() const { return FDamaged; }
    TStringList& PictureComment() const { return FPictureData->FCommentLines; }
    TGIFData& PictureData() const { return *FPictureData; }

    // The picture's memory budget. Reading a frame or an extension, and decoding a frame
    // (which for a moment needs its pixels twice), first checks that the picture's memory
    // stays within it; else EOutOfResources names the budget. Changing it leaves what is
    // held as it is.
    void SetMemoryBudget(int64_t bytes) { FMemoryBudget = bytes; }
    int64_t MemoryBudget() const { return FMemoryBudget; }
    // The memory the picture holds now, as the budget counts it.
    int64_t HeldBytes() const { return FHeldBytes; }

    // The progress procedure handed to the frame decoder: the picture's Progress, with an
    // empty rectangle and no immediate redraw.
    static void ReportProgress(TGraphic* picture, TProgressStage stage, uint8_t percentDone,
                               const std::string& message);

  private:
    friend class TGIFFrame;
    // Adds bytes to what the picture holds, or raises EOutOfResources when they do not fit the
    // budget; Release gives them back.
    void Charge(int64_t bytes);
    void Release(int64_t bytes) { FHeldBytes -= bytes; }

    using TFrameList = std::vector<std::unique_ptr<TGIFFrame>>;

    void DeleteAllFrames();
    bool CanDecodeSideBySide(int index);
    bool DecodeSideBySide(int index, TWorkerThread& helper);
    void AssignImage(TGIFImage& source);
    void AssignFrame(TGIFFrame& source);
    // The platform bitmap made into the only frame.
    void AssignBitmap(TBitmap& source);

    // The writer's blocks, in stream order.
    void WriteHeader(TStream& stream) const;
    void WriteScreenDescriptor(TStream& stream);
    void WriteLoopExtension(TStream& stream) const;
    void WriteImageDescriptor(TStream& stream, TGIFFrame& frame) const;

    // The reader, on the private copy of the stream.
    void ReadBlocks(TStream& stream);
    void ReadExtensions(TStream& stream, uint8_t& introducer,
                        std::unique_ptr<TExtensionList>& pending);
    void ReadImageBlock(TStream& stream, uint8_t& introducer,
                        std::unique_ptr<TExtensionList>& pending);
    void SettleTrailingExtensions(uint8_t introducer, std::unique_ptr<TExtensionList>& pending);

    TSharedRef<TGIFData> FPictureData;
    TGIFFormatVersion FFormatVersion = fvUnknown;
    TFrameList FFrameList;
    int FCurrentIndex = -1;
    uint16_t FLogicalWidth = 0;
    uint16_t FLogicalHeight = 0;
    TColor FScreenBackground = clNone;
    bool FLoops = false;
    bool FDamaged = false;
    uint16_t FLoopCount = 1;
    int64_t FMemoryBudget = DefaultGIFMemoryBudget;
    int64_t FHeldBytes = 0;
    int64_t FExtensionBytes = 0;  // the part of FHeldBytes that extensions and comments hold
    const TFrameReadHandler* FFrameRead = nullptr;  // set while ReadStream runs
    std::unique_ptr<TWorkerThread> FDecodeHelper;   // DecodeFrames' helper thread, when it has one
};
