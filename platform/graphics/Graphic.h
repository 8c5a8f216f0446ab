#pragma once
// TGraphic: the base of every picture class (bitmaps, GIF and DIB pictures, JPEG pictures).
#include "platform/core/Persistent.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Palette.h"
#include "platform/system/GlobalMemory.h"

#include <cstdint>
#include <functional>
#include <string>

class TCanvas;
class TFiler;
class TStream;

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

enum TProgressStage { psStarting, psRunning, psEnding };

using TNotifyEvent = std::function<void(TPersistent* sender)>;
using TProgressEvent =
    std::function<void(TPersistent* sender, TProgressStage stage, uint8_t percentDone,
                       bool redrawNow, const TRect& rect, const std::string& message)>;

class TGraphic : public TPersistent {
public:
    TGraphic() = default;
    ~TGraphic() override = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    std::string ClassName() const override { return "TGraphic"; }

    // Property readers; the virtual Get/Set operations below do the work.
    bool Empty() { return GetEmpty(); }
    int Width() { return GetWidth(); }
    int Height() { return GetHeight(); }
    HPALETTE Palette() { return GetPalette(); }
    bool Transparent() { return GetTransparent(); }

    virtual bool GetEmpty() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual HPALETTE GetPalette() { return 0; }
    virtual void SetPalette(HPALETTE) {}
    virtual bool GetTransparent() { return FTransparent; }
    // Changing the flag signals a change.
    virtual void SetTransparent(bool value);

    // Draws the picture into the rectangle of the canvas (stretched to it).
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    // Base: the other is of the same class and both save to equal bytes.
    virtual bool Equals(TGraphic* other);

    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    // Opens the file for reading (others may read, not write) and calls LoadFromStream.
    virtual void LoadFromFile(const std::string& fileName);
    // Writes through a temporary file in the same folder that replaces the file only when
    // SaveToStream has written everything; a failure leaves an existing file untouched.
    virtual void SaveToFile(const std::string& fileName);
    // Base: EInvalidGraphic "Unsupported clipboard format".
    virtual void LoadFromClipboardFormat(uint16_t format, HGLOBAL data, HPALETTE palette);
    virtual void SaveToClipboardFormat(uint16_t& format, HGLOBAL& data, HPALETTE& palette);

    // The picture's form inside stored form data; base: LoadFromStream / SaveToStream.
    virtual void ReadData(TStream& stream);
    virtual void WriteData(TStream& stream);
    // Base: the binary property "Data" through ReadData / WriteData.
    virtual void DefineProperties(TFiler& filer);

    // Marks the picture modified and calls OnChange.
    virtual void Changed(TPersistent* sender);
    // Passes progress to OnProgress when one is set.
    void Progress(TPersistent* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                  const TRect& rect, const std::string& message);
    bool HasProgressHandler() const { return static_cast<bool>(OnProgress); }

    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    bool PaletteModified() const { return FPaletteModified; }
    void SetPaletteModified(bool value) { FPaletteModified = value; }

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    bool FTransparent = false;

private:
    bool FModified = false;
    bool FPaletteModified = false;
};
