#include "platform/ui/ClipboardBridge.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/system/Clipboard.h"
#include "platform/system/GlobalMemory.h"
#include "platform/ui/BitmapImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

const QString GIFMimeType = QStringLiteral("image/gif");

// The clipboard format of GIF pictures; registering a name again gives the same number.
uint16_t GIFFormat() { return RegisterClipboardFormat("GIF Image"); }

// Sets a flag for as long as it lives.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// Our clipboard, open for as long as this lives (when it could be opened).
class TOpenClipboard {
public:
    TOpenClipboard() : FOpened(OpenClipboard()) {}
    ~TOpenClipboard() {
        if (FOpened)
            CloseClipboard();
    }
    TOpenClipboard(const TOpenClipboard&) = delete;
    TOpenClipboard& operator=(const TOpenClipboard&) = delete;
    bool Opened() const { return FOpened; }

private:
    bool FOpened;
};

QByteArray BlockBytes(HGLOBAL block) {
    const TGlobalLock lock(block);
    if (lock.Memory() == nullptr)
        return {};
    return QByteArray(reinterpret_cast<const char*>(lock.Memory()), qsizetype(GlobalSize(block)));
}

// The GIF stream of a "GIF Image" block: the bytes its 32-bit length names, as far as the
// block holds them.
QByteArray GIFStreamOfBlock(const QByteArray& block) {
    if (block.size() < 4)
        return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.constData());
    const auto length = int32_t(LoadLE32(bytes));
    if (length <= 0)
        return {};
    return block.mid(4, std::min<qsizetype>(length, block.size() - 4));
}

HGLOBAL GIFBlockOfStream(const QByteArray& stream) {
    if (stream.isEmpty() || stream.size() > INT32_MAX - 4)
        return 0;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size_t(stream.size()) + 4);
    {
        const TGlobalLock lock(block);
        if (lock.Memory() != nullptr) {
            StoreLE32(lock.Memory(), uint32_t(stream.size()));
            std::memcpy(lock.Memory() + 4, stream.constData(), size_t(stream.size()));
            return block;
        }
    }
    GlobalFree(block);
    return 0;
}

// The image of a packed bitmap on our clipboard; a null image when the block is no bitmap.
QImage ImageOfBitmapBlock(uint16_t format, HGLOBAL block) {
    TBitmap bitmap;
    try {
        bitmap.LoadFromClipboardFormat(format, block, 0);
    } catch (const Exception&) {
        return {};
    }
    return BitmapToImage(bitmap);
}

// A 24-bit bitmap of the image's colours; transparency is not kept.
void ImageToBitmap(const QImage& image, TBitmap& bitmap) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(rgb.width(), rgb.height());
    TSurface* surface = bitmap.PrepareForWriting();
    if (surface == nullptr)
        return;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uint8_t* row = surface->ScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            row[3 * x] = uint8_t(qBlue(line[x]));
            row[3 * x + 1] = uint8_t(qGreen(line[x]));
            row[3 * x + 2] = uint8_t(qRed(line[x]));
        }
    }
}

std::unique_ptr<TClipboardBridge>& ProgramBridge() {
    static std::unique_ptr<TClipboardBridge> bridge;
    return bridge;
}

} // namespace

TClipboardBridge::TClipboardBridge() {
    SetClipboardChangedHandler([this] { OfferToDesktop(); });
    if (QGuiApplication::instance() != nullptr)
        FConnection = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                       [this] { DesktopChanged(); });
}

TClipboardBridge::~TClipboardBridge() {
    SetClipboardChangedHandler(nullptr);
    QObject::disconnect(FConnection);
}

void TClipboardBridge::DesktopChanged() {
    if (!FSyncing)
        FDesktopChanged = true;
}

void TClipboardBridge::OfferToDesktop() noexcept {
    // Called from our clipboard's closing: nothing may escape from here.
    if (FSyncing || QGuiApplication::instance() == nullptr)
        return;
    try {
        auto offer = std::make_unique<QMimeData>();
        {
            // Reading changes nothing, so closing calls no handler.
            TOpenClipboard open;
            if (!open.Opened())
                return;
            if (const HGLOBAL block = GetClipboardData(GIFFormat())) {
                const QByteArray stream = GIFStreamOfBlock(BlockBytes(block));
                if (!stream.isEmpty())
                    offer->setData(GIFMimeType, stream);
            }
            for (const uint16_t format : {CF_BITMAP, CF_DIB}) {
                const HGLOBAL block = GetClipboardData(format);
                const QImage image = block != 0 ? ImageOfBitmapBlock(format, block) : QImage();
                if (!image.isNull()) {
                    offer->setImageData(image);
                    break;
                }
            }
        }
        TFlagScope syncing(FSyncing);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (offer->formats().isEmpty()) {
            FOffered = nullptr;
            clipboard->clear();
        } else {
            FOffered = offer.get();
            clipboard->setMimeData(offer.release());  // the desktop's clipboard owns it now
        }
        FDesktopChanged = false;
    } catch (...) {
        // The desktop keeps what it had; our clipboard is unaffected.
    }
}

bool TClipboardBridge::TakeFromDesktop() {
    if (!FDesktopChanged || QGuiApplication::instance() == nullptr)
        return false;
    const QMimeData* content = QGuiApplication::clipboard()->mimeData();
    if (content != nullptr && content == FOffered.data()) {
        FDesktopChanged = false;
        return false;
    }
    QByteArray gifStream;
    QImage image;
    if (content != nullptr) {
        gifStream = content->data(GIFMimeType);
        if (content->hasImage())
            image = qvariant_cast<QImage>(content->imageData());
    }
    // Declared first, so that it still holds while our clipboard closes and signals the change.
    TFlagScope syncing(FSyncing);
    TOpenClipboard open;
    if (!open.Opened())
        return false;
    FDesktopChanged = false;
    EmptyClipboard();
    // The GIF stream goes first, so that a picture container pasting from our clipboard
    // chooses the GIF picture, as after our own copy of one.
    if (const HGLOBAL block = GIFBlockOfStream(gifStream))
        SetClipboardData(GIFFormat(), block);
    if (!image.isNull()) {
        TBitmap bitmap;
        ImageToBitmap(image, bitmap);
        uint16_t format = 0;
        HGLOBAL data = 0;
        HPALETTE palette = 0;
        bitmap.SaveToClipboardFormat(format, data, palette);
        if (data != 0 && SetClipboardData(format, data) == 0)
            GlobalFree(data);
    }
    return true;
}

void InstallClipboardBridge() {
    if (ProgramBridge() || QCoreApplication::instance() == nullptr)
        return;
    ProgramBridge() = std::make_unique<TClipboardBridge>();
    // The bridge goes with the Qt application, whose clipboard it uses.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                     [] { ProgramBridge().reset(); });
}

TClipboardBridge* ClipboardBridge() { return ProgramBridge().get(); }
