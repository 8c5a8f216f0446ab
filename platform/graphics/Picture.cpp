/*
 * TPicture owns at most one graphic. LoadFromFile, LoadFromClipboardFormat and Assign each make a
 * new graphic through a registered factory and fill it. Only then does SetGraphic install it and
 * chain its OnChange to the picture's. The registry is one lazily built static holding two ordered
 * lists, file formats and clipboard formats. Registering an extension or clipboard format that is
 * already listed replaces that entry in place; otherwise the new entry is appended, and that order
 * drives searches and the dialog filter.
 */
#include "platform/graphics/Picture.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/system/Clipboard.h"

#include <algorithm>
#include <cctype>

namespace {

struct TPictureClipboardFormat {
    uint16_t Format;
    std::string ClassName;
    TGraphicFactory Factory;
};

struct TPictureRegistry {
    std::vector<TPictureFileFormat> FileFormats;
    std::vector<TPictureClipboardFormat> ClipboardFormats;
};

// The factory behind the built-in bitmap entries, and the fallback when FactoryOfClass finds no
// class.
std::unique_ptr<TGraphic> MakeBitmap() { return std::make_unique<TBitmap>(); }

// Made on first use, with the platform's own bitmap format already in it, so that no
// start-up order between units matters.
TPictureRegistry& Registry() {
    static TPictureRegistry registry = [] {
        TPictureRegistry made;
        made.FileFormats.push_back({"bmp", "Bitmaps", "TBitmap", MakeBitmap});
        made.ClipboardFormats.push_back({CF_BITMAP, "TBitmap", MakeBitmap});
        return made;
    }();
    return registry;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Drops one leading dot and lowers the case, so ".JPG" and "Jpg" both become "jpg".
std::string NormalExtension(const std::string& extension) {
    return Lower(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
}

// The extension of a file name ("" when it has none), without the dot.
std::string ExtensionOf(const std::string& fileName) {
    // Only '/' counts as a folder separator. In "dir.v2/file" the dot (3) lies before the slash
    // (6), so the result is "". "a.tar.gz" gives "gz", and a trailing dot gives "".
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return fileName.substr(dot + 1);
}

// File formats are searched before clipboard formats, and the first entry with the class name
// wins.
TGraphicFactory FactoryOfClass(const std::string& className) {
    for (const TPictureFileFormat& format : Registry().FileFormats)
        if (format.ClassName == className)
            return format.Factory;
    for (const TPictureClipboardFormat& format : Registry().ClipboardFormats)
        if (format.ClassName == className)
            return format.Factory;
    return MakeBitmap;
}

} // namespace

TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    // Move-assigning destroys any previous graphic.
    FGraphic = std::move(graphic);
    // This replaces whatever OnChange the graphic had, and the lambda holds this picture's
    // address.
    if (FGraphic)
        FGraphic->OnChange = [this](TPersistent*) {
            if (OnChange)
                OnChange(this);
        };
    // The picture's OnChange fires for every call, including one that empties the picture.
    if (OnChange)
        OnChange(this);
}

int TPicture::Width() const { return FGraphic ? FGraphic->Width() : 0; }
int TPicture::Height() const { return FGraphic ? FGraphic->Height() : 0; }

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string extension = ExtensionOf(fileName);
    const TPictureFileFormat* format = FindFileFormat(extension);
    // The message shows the raw extension with its case kept. A name with no extension gives
    // "(.)".
    if (!format)
        RaiseInvalidGraphic(FormatText("Unknown picture file extension (.%s)", extension.c_str()));
    std::unique_ptr<TGraphic> graphic = format->Factory();
    // If loading throws, SetGraphic is never reached and the current graphic stays as it was.
    graphic->LoadFromFile(fileName);
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
    if (FGraphic)
        FGraphic->SaveToFile(fileName);
}

void TPicture::LoadFromClipboardFormat(uint16_t format, HGLOBAL data, HPALETTE palette) {
    const auto& formats = Registry().ClipboardFormats;
    // Searches from the end, so of any entries sharing a format the latest one in the list is
    // used.
    auto found = std::find_if(formats.rbegin(), formats.rend(),
                              [format](const auto& entry) { return entry.Format == format; });
    if (found == formats.rend())
        RaiseInvalidGraphic("Unsupported clipboard format");
    std::unique_ptr<TGraphic> graphic = found->Factory();
    graphic->LoadFromClipboardFormat(format, data, palette);
    SetGraphic(std::move(graphic));
}

void TPicture::Assign(TPersistent* source) {
    if (source == nullptr) {
        SetGraphic(nullptr);
        return;
    }
    TGraphic* graphic = nullptr;
    if (auto* picture = dynamic_cast<TPicture*>(source)) {
        // Assigning a picture to itself returns without firing OnChange.
        if (picture == this)
            return;
        graphic = picture->Graphic();
        if (!graphic) {
            SetGraphic(nullptr);
            return;
        }
    } else {
        graphic = dynamic_cast<TGraphic*>(source);
    }
    if (!graphic) {
        // A source that is neither a picture nor a graphic is passed to TPersistent::Assign.
        TPersistent::Assign(source);
        return;
    }
    // The copy's class comes from the source's class name. A class found in neither list is copied
    // into a TBitmap.
    std::unique_ptr<TGraphic> copy = FactoryOfClass(graphic->ClassName())();
    copy->Assign(graphic);
    SetGraphic(std::move(copy));
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const std::string& className, TGraphicFactory factory) {
    auto& formats = Registry().FileFormats;
    // The extension is stored normalised, so ".BMP" replaces the built-in "bmp" entry.
    TPictureFileFormat entry{NormalExtension(extension), description, className, std::move(factory)};
    auto found = std::find_if(formats.begin(), formats.end(), [&](const auto& format) {
        return format.Extension == entry.Extension;
    });
    if (found != formats.end())
        *found = std::move(entry);  // the latest registration of an extension wins
    else
        formats.push_back(std::move(entry));
}

void TPicture::RegisterClipboardFormat(uint16_t format, const std::string& className,
                                       TGraphicFactory factory) {
    auto& formats = Registry().ClipboardFormats;
    auto found = std::find_if(formats.begin(), formats.end(),
                              [format](const auto& entry) { return entry.Format == format; });
    if (found != formats.end())
        *found = {format, className, std::move(factory)};
    else
        formats.push_back({format, className, std::move(factory)});
}

void TPicture::UnregisterGraphicClass(const std::string& className) {
    auto& files = Registry().FileFormats;
    // erase_if keeps the order of the remaining entries.
    std::erase_if(files, [&](const auto& entry) { return entry.ClassName == className; });
    auto& clips = Registry().ClipboardFormats;
    std::erase_if(clips, [&](const auto& entry) { return entry.ClassName == className; });
}

// Returns a copy, so callers cannot change the registry through it.
std::vector<TPictureFileFormat> TPicture::FileFormats() { return Registry().FileFormats; }

const TPictureFileFormat* TPicture::FindFileFormat(const std::string& extension) {
    const std::string wanted = NormalExtension(extension);
    for (const TPictureFileFormat& format : Registry().FileFormats)
        if (format.Extension == wanted)
            return &format;
    return nullptr;
}

bool TPicture::SupportsClipboardFormat(uint16_t format) {
    const auto& formats = Registry().ClipboardFormats;
    return std::any_of(formats.begin(), formats.end(),
                       [format](const auto& entry) { return entry.Format == format; });
}

std::string TPicture::ClipboardFormatClass(uint16_t format) {
    for (const TPictureClipboardFormat& entry : Registry().ClipboardFormats)
        if (entry.Format == format)
            return entry.ClassName;
    return "";
}

// For "bmp" (Bitmaps) and "jpg" (JPEG) this gives "All (*.bmp;*.jpg)|*.bmp;*.jpg|Bitmaps
// (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg". With no formats registered it gives "".
std::string TPicture::GraphicFilter() {
    const auto& formats = Registry().FileFormats;
    if (formats.empty())
        return "";
    std::string all;
    std::string each;
    for (const TPictureFileFormat& format : formats) {
        const std::string mask = "*." + format.Extension;
        all += (all.empty() ? "" : ";") + mask;
        each += "|" + format.Description + " (" + mask + ")|" + mask;
    }
    return "All (" + all + ")|" + all + each;
}
