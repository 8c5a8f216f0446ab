#pragma once
// TPicture: a container for one picture of any registered kind, and the process-wide registry
// of picture formats (file extension and description, or clipboard format, to picture class)
// that containers and the picture file dialogs use.
#include "platform/graphics/Graphic.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

struct TPictureFileFormat {
    std::string Extension;  // lower case, without the dot
    std::string Description;
    std::string ClassName;
    TGraphicFactory Factory;
};

class TPicture : public TPersistent {
public:
    TPicture() = default;
    ~TPicture() override;

    std::string ClassName() const override { return "TPicture"; }

    TGraphic* Graphic() const { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    int Width() const;
    int Height() const;

    // Chooses the picture class by the file's extension (case does not matter); an unknown
    // extension fails with EInvalidGraphic "Unknown picture file extension (.ext)".
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    // Chooses the class by clipboard format; unknown: EInvalidGraphic "Unsupported clipboard format".
    void LoadFromClipboardFormat(uint16_t format, HGLOBAL data, HPALETTE palette);

    // Null empties the picture; a TPicture copies its graphic; a TGraphic is copied into a
    // new graphic of the class registered under its class name (TBitmap when none is).
    void Assign(TPersistent* source) override;

    TNotifyEvent OnChange;

    // ---- the format registry ----
    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   const std::string& className, TGraphicFactory factory);
    static void RegisterClipboardFormat(uint16_t format, const std::string& className,
                                        TGraphicFactory factory);
    // Removes every file and clipboard format of the class.
    static void UnregisterGraphicClass(const std::string& className);
    static std::vector<TPictureFileFormat> FileFormats();
    static const TPictureFileFormat* FindFileFormat(const std::string& extension);
    static bool SupportsClipboardFormat(uint16_t format);
    // The class registered for a clipboard format ("" when none is).
    static std::string ClipboardFormatClass(uint16_t format);
    // The filter text for file dialogs: "All (*.a;*.b)|*.a;*.b|Desc (*.a)|*.a|..."
    static std::string GraphicFilter();

private:
    std::unique_ptr<TGraphic> FGraphic;
};
