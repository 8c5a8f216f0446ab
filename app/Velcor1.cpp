#include "app/Velcor1.h"

#include "about/About.h"
#include "app/ExportSheetDialog.h"
#include "app/LoadFailure.h"
#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureClipboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipboardBridge.h"
#include "platform/ui/GIFAnimator.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ModalService.h"
#include "platform/ui/PictureDialogs.h"
#include "platform/ui/ScrollBox.h"
#include "platform/ui/SheetView.h"
#include "platform/ui/StatusBar.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <filesystem>
#include <system_error>

TfrmVelcor* frmVelcor = nullptr;

namespace {

const char* const ReadyToSaveText = "Image successfully opened, please save it as DIB.";

// A file of that name exists and is not a folder.
bool FileExists(const std::string& fileName) {
    std::error_code error;
    const auto status = std::filesystem::status(fileName, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string ExtractFileName(const std::string& fileName) {
    const size_t separator = fileName.find_last_of('/');
    return separator == std::string::npos ? fileName : fileName.substr(separator + 1);
}

const char* const WindowCaption = "Convert Velcor";
const char* const PastedPictureName = "Pasted picture";
// Room for the progress text beside the other panels.
constexpr int SmallestCapturingWidth = 320;

// Menu captions mark their access key with "&": a file name shows its own as they are.
std::string EscapeHotKeys(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += '&';
        escaped += c;
    }
    return escaped;
}

// The pixels of an area of a 24-bit strip; what lies outside the strip is black.
QImage StripRegion(TDIB& strip, const QRect& area) {
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    const QRect inside = area.intersected(QRect(0, 0, strip.Width(), strip.Height()));
    const uint8_t* top = strip.TopRow();
    if (inside.isEmpty() || strip.BitCount() != 24 || top == nullptr)
        return image;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uint8_t* pixel = top + int64_t(y) * strip.RowStep() + 3 * int64_t(inside.left());
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y - area.top())) +
                     (inside.left() - area.left());
        for (int x = 0; x < inside.width(); ++x, pixel += 3)
            line[x] = qRgb(pixel[2], pixel[1], pixel[0]);
    }
    return image;
}

}  // namespace

TfrmVelcor::TfrmVelcor() {
    CreateComponents();
    OnCreate = [this](TPersistent* sender) { FormCreate(sender); };
    OnDestroy = [this](TPersistent* sender) { FormDestroy(sender); };
    SetOnDropFiles([this](const std::vector<std::string>& files) { FormDropFiles(files); });
}

TfrmVelcor::~TfrmVelcor() {
    // FormDestroy frees the strip, a member of this class: it runs while the members exist.
    // The components go next, before the base class, since the preview's handler uses them.
    BeforeDestruction();
    DestroyComponents();
}

// The window as it was designed: every component with its place, size and settings.
void TfrmVelcor::CreateComponents() {
    SetName("frmVelcor");
    SetCaption("Convert Velcor");
    SetPosition(poScreenCenter);
    SetBorderStyle(bsSizeable);
    SetColor(clBtnFace);
    SetFont("Tahoma", -11);

    MainMenu1 = CreateComponent<TMainMenu>(*this, "MainMenu1");
    auto addItem = [this](TMenuItem& parent, const std::string& name, const std::string& caption) {
        TMenuItem* item = CreateComponent<TMenuItem>(*this, name);
        item->SetCaption(caption);
        parent.Add(item);
        return item;
    };
    auto command = [&](TMenuItem& parent, const std::string& name, const std::string& caption,
                       TShortCut shortCut, void (TfrmVelcor::*handler)(TPersistent*)) {
        TMenuItem* item = addItem(parent, name, caption);
        item->SetShortCut(shortCut);
        item->OnClick = [this, handler](TPersistent* sender) { (this->*handler)(sender); };
        return item;
    };
    File1 = addItem(MainMenu1->Items(), "File1", "&File");
    Load1 = command(*File1, "Load1", "&Load", ShortCut('O', scCtrl), &TfrmVelcor::Load1Click);
    OpenRecent1 = addItem(*File1, "OpenRecent1", "Open &Recent");
    for (size_t i = 0; i < TRecentFiles::MaxCount; ++i) {
        TMenuItem* item = addItem(*OpenRecent1, "Recent" + std::to_string(i + 1), "-");
        item->OnClick = [this, i](TPersistent*) {
            // A copy: loading reorders the list.
            if (i < FRecentFiles.Files().size())
                RecentFileClick(std::string(FRecentFiles.Files()[i]));
        };
        FRecentItems.push_back(item);
    }
    addItem(*OpenRecent1, "N3", "-");
    TMenuItem* clearRecent = addItem(*OpenRecent1, "ClearRecent1", "&Clear list");
    clearRecent->OnClick = [this](TPersistent*) {
        FRecentFiles.Clear();
        UpdateRecentMenu();
    };
    Save1 = command(*File1, "Save1", "&Save as...", ShortCut('S', scCtrl), &TfrmVelcor::Save1Click);
    Save1->SetEnabled(false);
    Export1 = command(*File1, "Export1", "&Export sheet...", ShortCut('E', scCtrl),
                      &TfrmVelcor::Export1Click);
    // Two lines in a row show as one.
    N2 = addItem(*File1, "N2", "-");
    N1 = addItem(*File1, "N1", "-");
    Exit1 = command(*File1, "Exit1", "E&xit", ShortCut('X', scAlt), &TfrmVelcor::Exit1Click);
    Exit1->SetSecondaryShortCut(ShortCut('Q', scCtrl));
    Edit1 = addItem(MainMenu1->Items(), "Edit1", "&Edit");
    Copy1 = command(*Edit1, "Copy1", "&Copy", ShortCut('C', scCtrl), &TfrmVelcor::Copy1Click);
    Paste1 = command(*Edit1, "Paste1", "&Paste", ShortCut('V', scCtrl), &TfrmVelcor::Paste1Click);
    Capture1 = addItem(MainMenu1->Items(), "Capture1", "&Capture");
    CaptureNow1 = command(*Capture1, "CaptureNow1", "Capture &now", ShortCut('R', scCtrl),
                          &TfrmVelcor::CaptureNow1Click);
    StopCapture1 = command(*Capture1, "StopCapture1", "&Stop capture", ShortCut(vkEscape, 0),
                           &TfrmVelcor::StopCapture1Click);
    View1 = addItem(MainMenu1->Items(), "View1", "&View");
    auto zoom = [&](const std::string& name, const std::string& caption, TShortCut shortCut,
                    TSheetZoom step) {
        TMenuItem* item = addItem(*View1, name, caption);
        item->SetShortCut(shortCut);
        item->OnClick = [this, step](TPersistent*) { SheetView1->SetZoom(step); };
        return item;
    };
    ZoomFit1 = zoom("ZoomFit1", "Zoom to &fit", ShortCut('0', scCtrl), szFit);
    ZoomActual1 = zoom("ZoomActual1", "&Actual size (1:1)", ShortCut('1', scCtrl), szActual);
    Zoom2x1 = zoom("Zoom2x1", "&2x", ShortCut('2', scCtrl), sz2x);
    Zoom4x1 = zoom("Zoom4x1", "&4x", ShortCut('4', scCtrl), sz4x);
    Zoom8x1 = zoom("Zoom8x1", "&8x", ShortCut('8', scCtrl), sz8x);
    About = addItem(MainMenu1->Items(), "About", "&About");
    About1 = command(*About, "About1", "&About", ShortCut(vkF1, 0), &TfrmVelcor::About1Click);
    SetMenu(MainMenu1);
    SetClientSize(250, 293);

    StatusBar1 = CreateComponent<TStatusBar>(*this, "StatusBar1");
    StatusBar1->SetBounds(0, 274, 250, 19);
    StatusBar1->SetParent(this);
    for (int width : {150, 50, 50})
        StatusBar1->Panels().Add().SetWidth(width);

    // Above the status bar, below the preview; hidden until there is a strip to show.
    SheetView1 = CreateComponent<TSheetView>(*this, "SheetView1");
    SheetView1->SetVisible(false);
    SheetView1->SetAlign(alBottom);
    SheetView1->SetBounds(0, 0, 250, 120);
    SheetView1->SetZoom(szActual);
    SheetView1->SetParent(this);

    ScrollBox1 = CreateComponent<TScrollBox>(*this, "ScrollBox1");
    ScrollBox1->SetBorderStyle(sbsSingle);
    ScrollBox1->SetAlign(alClient);
    ScrollBox1->SetParent(this);

    GIFAnimator1 = CreateComponent<TGIFAnimator>(*this, "GIFAnimator1");
    GIFAnimator1->SetParent(ScrollBox1);
    GIFAnimator1->SetBounds(0, 0, 128, 128);
    GIFAnimator1->SetAutoSize(true);
    GIFAnimator1->SetLoop(true);
    GIFAnimator1->SetTransparent(true);
    GIFAnimator1->OnFrameChanged = [this](TPersistent* sender) {
        GIFAnimator1FrameChanged(sender);
    };

    OpenPictureDialog1 = CreateComponent<TOpenPictureDialog>(*this, "OpenPictureDialog1");
    OpenPictureDialog1->Options = {ofHideReadOnly, ofFileMustExist, ofEnableSizing};
    SavePictureDialog1 = CreateComponent<TSavePictureDialog>(*this, "SavePictureDialog1");
    // No overwrite prompt of the dialog's own: Save as... asks itself.
    SavePictureDialog1->Options = {ofHideReadOnly, ofEnableSizing};
}

TGIFImage& TfrmVelcor::Picture() const { return *GIFAnimator1->Image(); }

void TfrmVelcor::FormCreate(TPersistent*) {
    FCaptureIndex = 0;
    FLoadedFileName.clear();
    FStrip = std::make_unique<TDIB>();
    FStrip->SetTransparent(false);
    FRecentFiles.Load();
    UpdateRecentMenu();
    UpdateCommands();
}

bool TfrmVelcor::Capturing() const {
    return CaptureIsCurrent() && GIFAnimator1->Animate() &&
           FCaptureIndex <= FStripLayout.FrameCount && FStripLayout.FrameCount >= 2;
}

void TfrmVelcor::UpdateCommands() {
    const bool hasFrames = CaptureIsCurrent() && Picture().FrameCount() > 0;
    const bool capturing = Capturing();
    Save1->SetEnabled(FStripReady);
    Export1->SetEnabled(hasFrames);
    CaptureNow1->SetEnabled(hasFrames);
    StopCapture1->SetEnabled(capturing);
    Copy1->SetEnabled(hasFrames || (SheetView1->HasSheet() && FCaptureIndex > 0));
    // A capture of three frames or more shows the busy look until it ends.
    const bool busy = capturing && FStripLayout.FrameCount > 2;
    Application->SetCursor(busy ? crHourGlass : crDefault);
    StatusBar1->Panels()[0].SetText(busy ? "Please wait..." : "");
    StatusBar1->Panels()[ProgressPanel].SetText(
        capturing
            ? FormatText("frame %d of %d", std::min(FCaptureIndex + 1, FStripLayout.FrameCount),
                         FStripLayout.FrameCount)
            : "");
    const std::string title =
        FShownFileName.empty() ? WindowCaption : FShownFileName + " - " + WindowCaption;
    if (title != Caption())
        SetCaption(title);
}

void TfrmVelcor::FormDestroy(TPersistent*) { FStrip.reset(); }

void TfrmVelcor::EmptyPicture() {
    ++FPictureGeneration;
    Picture().Clear();
    // A capture of the old picture ends with it; a new one sets its own look.
    UpdateCommands();
}

void TfrmVelcor::Load1Click(TPersistent*) {
    OpenPictureDialog1->Title = "Open GIF picture";
    OpenPictureDialog1->DefaultExt = "gif";
    OpenPictureDialog1->Filter = "GIF image (*.gif)|*.gif|";
    if (!OpenPictureDialog1->Execute())
        return;
    LoadFile(OpenPictureDialog1->FileName);
}

void TfrmVelcor::LoadFile(std::string fileName) {
    LoadPicture(fileName, [this, fileName] { Picture().LoadFromFile(fileName); });
    FRecentFiles.Add(fileName);
    UpdateRecentMenu();
}

void TfrmVelcor::LoadPicture(const std::string& fileName, const std::function<void()>& read) {
    EmptyPicture();
    FCaptureIndex = 0;
    FStripReady = false;
    UpdateCommands();
    FLoadedFileName = fileName;
    const uint64_t generation = FPictureGeneration;
    try {
        read();
        StatusBar1->Panels()[1].SetText(std::to_string(Picture().FrameCount()));
        StartCapture();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& error) {
        // A Load run inside this one (from a capture step) owns the window by now.
        if (generation == FPictureGeneration)
            LoadFailed();
        const int framesRead = Picture().FrameCount();
        throw Exception(fileName.empty()
                            ? "The picture on the clipboard cannot be loaded.\n\n" +
                                  std::string(error.what())
                            : LoadFailureText(fileName, error, framesRead));
    }
}

void TfrmVelcor::LoadFailed() {
    FCaptureGeneration = UINT64_MAX;
    FStripReady = false;
    FShownFileName.clear();
    GIFAnimator1->SetAnimate(false);
    StatusBar1->Panels()[1].SetText("");
    SheetView1->Clear();
    SheetView1->SetVisible(false);
    UpdateCommands();
}

void TfrmVelcor::RecentFileClick(const std::string& fileName) {
    if (!FileExists(fileName)) {
        FRecentFiles.Remove(fileName);
        UpdateRecentMenu();
    }
    LoadFile(fileName);
}

void TfrmVelcor::FormDropFiles(const std::vector<std::string>& fileNames) {
    if (!fileNames.empty())
        LoadFile(fileNames.front());
}

void TfrmVelcor::UpdateRecentMenu() {
    const std::vector<std::string>& files = FRecentFiles.Files();
    for (size_t i = 0; i < FRecentItems.size(); ++i) {
        TMenuItem* item = FRecentItems[i];
        const bool used = i < files.size();
        item->SetCaption(used ? FormatText("&%zu ", i + 1) + EscapeHotKeys(files[i]) : "-");
        item->SetVisible(used);
    }
    OpenRecent1->SetEnabled(!files.empty());
}

void TfrmVelcor::QueueLoad(const std::string& fileName) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(fileName, error).lexically_normal();
    if (error)
        path = fileName;  // no current folder: the load reports the name as given
    Application->Queue(*this, [this, name = path.string()] { LoadFile(name); });
}

void TfrmVelcor::StartCapture() {
    TGIFImage& picture = Picture();
    FStripLayout = MeasureStrip(picture);
    PrepareStrip(*FStrip, FStripLayout, picture);
    FCellStepY = 0;
    FCellWidth = FStripLayout.CellWidth;
    FCaptureGeneration = FPictureGeneration;
    FShownFileName = FLoadedFileName.empty() ? PastedPictureName : ExtractFileName(FLoadedFileName);
    ShowStripInView();
    FitWindowToPicture();
    GIFAnimator1->SetAnimate(true);
    UpdateCommands();
    if (picture.FrameCount() <= 2) {
        const uint64_t generation = FPictureGeneration;
        // A picture of one frame gets no ticks: its frame goes into the strip here, so that
        // the strip holds it once the user is told to save.
        if (picture.FrameCount() == 1) {
            CaptureStep();
            if (generation != FPictureGeneration)
                return;  // a command run inside the step replaced the picture
        }
        ShowMessage(ReadyToSaveText);
        // The box is modal, yet ticks run meanwhile: saving waits for a capture that failed
        // or was stopped meanwhile, or for a picture loaded since, to be captured anew.
        if (generation == FPictureGeneration && CaptureIsCurrent()) {
            FStripReady = true;
            UpdateCommands();
        }
    }
}

void TfrmVelcor::ShowStripInView() {
    std::vector<QRect> cells;
    for (int index = 0; index < FStripLayout.FrameCount; ++index)
        cells.emplace_back(index * FStripLayout.CellWidth, 0, FStripLayout.CellWidth,
                           FStripLayout.CellHeight);
    SheetView1->SetSheet(QSize(FStrip->Width(), FStrip->Height()),
                         [this](const QRect& area) { return StripRegion(*FStrip, area); },
                         std::move(cells));
    SheetView1->SetFilledCells(FCaptureIndex);
    SheetView1->SetVisible(true);
}

void TfrmVelcor::FitWindowToPicture() {
    QMainWindow* window = Window();
    QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // The room the screen leaves for the client area: the frame and the menu bar take theirs.
    const QRect available = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const int menuHeight = window->menuBar()->sizeHint().height();
    const int roomWidth = available.width() - frame.width();
    const int roomHeight = available.height() - frame.height() - menuHeight;

    const int scrollBar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int border = 4;  // the sunken frames of the scroll areas
    const int previewWidth = GIFAnimator1->Width() + border;
    const int previewHeight = GIFAnimator1->Height() + border;
    const int sheetHeight = int(FStrip->Height() * SheetView1->Scale()) + scrollBar + border;
    const int statusHeight = StatusBar1->Height();

    const int width = std::min(
        roomWidth, std::max({ClientWidth(), previewWidth, SmallestCapturingWidth}));
    const int height = std::min(
        roomHeight, std::max(ClientHeight(), previewHeight + sheetHeight + statusHeight));
    // The sheet gets what it needs, but never more than half of what is there.
    SheetView1->SetSize(SheetView1->Width(),
                        std::max(40, std::min(sheetHeight, (height - statusHeight) / 2)));
    if (width != ClientWidth() || height != ClientHeight()) {
        SetClientSize(width, height);
        // Grown past the screen's edge: back inside.
        QRect placed = window->frameGeometry();
        placed.moveRight(std::min(placed.right(), available.right()));
        placed.moveBottom(std::min(placed.bottom(), available.bottom()));
        placed.moveLeft(std::max(placed.left(), available.left()));
        placed.moveTop(std::max(placed.top(), available.top()));
        window->move(placed.topLeft());
    }
}

void TfrmVelcor::GIFAnimator1FrameChanged(TPersistent*) {
    // Ticks of a picture whose Load did not get to set up a capture capture nothing.
    if (!CaptureIsCurrent())
        return;
    try {
        if (FCaptureIndex < Picture().FrameCount())
            CaptureStep();
        else
            EndCapture();
    } catch (...) {
        if (CaptureIsCurrent())
            AbandonCapture();
        throw;  // to the application's error display
    }
}

void TfrmVelcor::CaptureStep() {
    TGIFImage& picture = Picture();
    const uint64_t generation = FPictureGeneration;
    const int32_t index = FCaptureIndex;
    // A command run meanwhile (a Load, a Save as...) has emptied or replaced the picture: its
    // frames are gone, and the strip and count belong to the new one. Capture now or Stop
    // have ended this capture.
    auto stillCurrent = [&] {
        return generation == FPictureGeneration && CaptureIsCurrent() && FCaptureIndex == index;
    };
    picture.FrameAt(index).AsBitmap();  // renders the frame if it has not been yet
    Application->ProcessMessages();
    if (!stillCurrent())
        return;
    DrawStripCell(*FStrip, FStripLayout, picture, index);
    Application->ProcessMessages();
    if (!stillCurrent())
        return;
    ++FCaptureIndex;
    SheetView1->SetFilledCells(FCaptureIndex);
    SheetView1->ScrollArea()->ensureVisible(
        int((index + 1) * FStripLayout.CellWidth * SheetView1->Scale()), 0, 0, 0);
    UpdateCommands();
}

void TfrmVelcor::EndCapture() {
    FStripReady = true;
    GIFAnimator1->SetAnimate(false);
    UpdateCommands();
    ShowMessage(ReadyToSaveText);
}

void TfrmVelcor::AbandonCapture() {
    FCaptureGeneration = UINT64_MAX;
    GIFAnimator1->SetAnimate(false);
    FStripReady = false;
    UpdateCommands();
}

void TfrmVelcor::StopCapture1Click(TPersistent*) {
    if (!Capturing())
        return;
    // What is captured so far stays in view; Capture now or a new Load makes a whole strip.
    GIFAnimator1->SetAnimate(false);
    FStripReady = false;
    // Ends the capture for a capture step that is waiting on messages.
    ++FPictureGeneration;
    FCaptureGeneration = FPictureGeneration;
    UpdateCommands();
}

void TfrmVelcor::CaptureNow1Click(TPersistent*) {
    TGIFImage& picture = Picture();
    if (!CaptureIsCurrent() || picture.FrameCount() == 0)
        return;
    // The same cells the timed capture draws, all at once.
    GIFAnimator1->SetAnimate(false);
    ++FPictureGeneration;  // a capture step waiting on messages leaves the strip alone
    FCaptureGeneration = FPictureGeneration;
    FStripReady = false;
    FStripLayout = BuildStrip(*FStrip, picture);
    FCellWidth = FStripLayout.CellWidth;
    FCaptureIndex = FStripLayout.FrameCount;
    FStripReady = true;
    ShowStripInView();
    UpdateCommands();
}

void TfrmVelcor::Save1Click(TPersistent*) {
    SavePictureDialog1->Title = "Save DIB picture";
    SavePictureDialog1->DefaultExt = "dib";
    SavePictureDialog1->Filter = "DIB (*.dib)|*.dib|";
    SavePictureDialog1->FileName =
        FLoadedFileName.empty() ? "pasted.dib" : StripFileNameFor(FLoadedFileName);
    if (!SavePictureDialog1->Execute())
        return;
    const std::string fileName = SavePictureDialog1->FileName;
    if (FileExists(fileName)) {
        const std::string question =
            FormatText("Image file \"%s\" exists!\r\nDo you want overwrite this file?",
                       ExtractFileName(fileName).c_str());
        if (MessageDlg(question, mtWarning, {mbYes, mbNo}) != mrYes)
            return;
    }
    {
        // A copy shares the strip's pixels; the file is replaced only once it is complete.
        const auto copy = std::make_unique<TDIB>();
        copy->Assign(FStrip.get());
        copy->SaveToFile(fileName);
        ShowMessage("Image successfully saved to file.");
    }
    // The strip stays in view: it is what was just saved.
    FStripReady = false;
    EmptyPicture();
    StatusBar1->Panels()[1].SetText("");
    UpdateCommands();
}

void TfrmVelcor::Copy1Click(TPersistent*) {
    if (SheetView1->HasSheet() && FCaptureIndex > 0) {
        CopyGraphicToClipboard(*FStrip);
        return;
    }
    TGIFImage& picture = Picture();
    if (picture.FrameCount() == 0)
        return;
    const int index = std::clamp(GIFAnimator1->FrameIndex(), 0, picture.FrameCount() - 1);
    CopyGraphicToClipboard(picture.FrameAt(index).AsBitmap());
}

void TfrmVelcor::Paste1Click(TPersistent*) {
    // What another program copied becomes ours first.
    if (TClipboardBridge* bridge = ClipboardBridge())
        bridge->TakeFromDesktop();
    if (!ClipboardHasPicture())
        RaiseInvalidGraphic("The clipboard holds no picture.");
    LoadPicture("", [this] {
        if (!PasteGraphicFromClipboard(Picture()))
            RaiseInvalidGraphic("The clipboard holds no picture.");
    });
}

void TfrmVelcor::Export1Click(TPersistent*) {
    if (Picture().FrameCount() == 0)
        return;
    TExportSheetDialog dialog(Picture(), FLoadedFileName, Window());
    dialog.exec();
}

void TfrmVelcor::Exit1Click(TPersistent*) { Close(); }

void TfrmVelcor::About1Click(TPersistent*) { ShowAboutBox(); }
