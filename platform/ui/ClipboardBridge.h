#pragma once
// TClipboardBridge: while the desktop program runs, our in-process clipboard and the desktop's
// clipboard act as one.
//
// Ours to the desktop: every change to our clipboard is offered on the desktop's at once: a
// bitmap (CF_BITMAP, or else CF_DIB) as an image, a "GIF Image" block as "image/gif" holding
// the bare GIF stream (without the block's 32-bit length). When ours holds nothing the
// desktop can take, the desktop's clipboard is cleared, as copying anything replaces it.
//
// The desktop to ours: TakeFromDesktop, called before a paste, replaces our clipboard by what
// another program put on the desktop's since we last looked: its "image/gif" data as a
// "GIF Image" block, its image as a bitmap (CF_BITMAP, 24 bits), in that order, as our own
// GIF copy puts them. What we offered ourselves is never taken back.
//
// Needs the Qt application. One bridge at a time: it takes our clipboard's change handler.
#include <QMetaObject>
#include <QPointer>

class QMimeData;

class TClipboardBridge {
public:
    TClipboardBridge();
    ~TClipboardBridge();
    TClipboardBridge(const TClipboardBridge&) = delete;
    TClipboardBridge& operator=(const TClipboardBridge&) = delete;

    // Offers our clipboard's content to the desktop now (the change handler calls it). Fails
    // quietly: a block that cannot be read is not offered.
    void OfferToDesktop() noexcept;
    // When the desktop's clipboard changed since we last looked and the change is not our own
    // offer: our clipboard is emptied and takes the desktop's GIF stream and image. Returns
    // whether our clipboard was replaced. Our clipboard must be closed (false otherwise).
    bool TakeFromDesktop();

private:
    void DesktopChanged();

    QMetaObject::Connection FConnection;
    // What we put on the desktop's clipboard last (null once the desktop has replaced it).
    QPointer<const QMimeData> FOffered;
    bool FDesktopChanged = true;
    // Set while we change either clipboard, so that the change does not come back to us.
    bool FSyncing = false;
};

// The program's bridge, made once at start (after the application object; nothing happens
// without one) and removed with the Qt application. ClipboardBridge() is null before and after.
void InstallClipboardBridge();
TClipboardBridge* ClipboardBridge();
