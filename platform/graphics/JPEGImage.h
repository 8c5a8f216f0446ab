#pragma once
// TJPEGImage: a JPEG picture, decoded when it is read and drawn like a 24-bit bitmap.
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Raster.h"

#include <cstdint>
#include <memory>
#include <vector>

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;

    std::string ClassName() const override { return "TJPEGImage"; }

    bool GetEmpty() override { return FSurface == nullptr; }
    int GetWidth() override { return FSurface ? FSurface->Width() : 0; }
    int GetHeight() override { return FSurface ? FSurface->Height() : 0; }
    // The size is the decoded picture's; it cannot be set.
    void SetWidth(int) override {}
    void SetHeight(int) override {}

    // Stretched into the rectangle with the canvas's CopyMode.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // Reads the rest of the stream as a JPEG file and decodes it (grey or colour). Bad data:
    // EInvalidGraphic, and the stream is put back where the read began; a picture of more
    // than 1 GiB: EOutOfResources. A failed read leaves the picture as it was.
    void LoadFromStream(TStream& stream) override;
    // The most memory a decoding may take (MaxSurfaceBytes by default): the 24-bit pixels,
    // counted pixelCopies times when the caller copies them, and the decoder's own buffers (a
    // progressive file keeps its whole picture as coefficients). A file whose header asks for
    // more is refused (EOutOfResources "JPEG image cannot be made") before anything is made.
    void SetMemoryBudget(int64_t bytes, int pixelCopies = 1) {
        FMemoryBudget = bytes;
        FPixelCopies = pixelCopies;
    }

    // Writes the JPEG data as it was read (nothing when empty).
    void SaveToStream(TStream& stream) override;

    // The decoded pixels: 24 bits, blue, green, red (null when empty).
    const TSurface* Surface() const { return FSurface.get(); }

private:
    std::vector<uint8_t> FData;
    std::unique_ptr<TSurface> FSurface;
    int64_t FMemoryBudget = MaxSurfaceBytes;
    int FPixelCopies = 1;
};
