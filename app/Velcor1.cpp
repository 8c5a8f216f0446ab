#include "app/Velcor1.h"

#include "about/About.h"
#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/GIFAnimator.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ModalService.h"
#include "platform/ui/PictureDialogs.h"
#include "platform/ui/ScrollBox.h"
#include "platform/ui/StatusBar.h"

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

}  // namespace

TfrmVelcor::TfrmVelcor() {
    CreateComponents();
    OnCreate = [this](TPersistent* sender) { FormCreate(sender); };
    OnDestroy = [this](TPersistent* sender) { FormDestroy(sender); };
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
    File1 = addItem(MainMenu1->Items(), "File1", "File");
    Load1 = addItem(*File1, "Load1", "Load");
    Load1->OnClick = [this](TPersistent* sender) { Load1Click(sender); };
    Save1 = addItem(*File1, "Save1", "Save as...");
    Save1->SetEnabled(false);
    Save1->OnClick = [this](TPersistent* sender) { Save1Click(sender); };
    // Two lines in a row show as one.
    N2 = addItem(*File1, "N2", "-");
    N1 = addItem(*File1, "N1", "-");
    Exit1 = addItem(*File1, "Exit1", "Exit");
    Exit1->SetShortCut(ShortCut('X', scAlt));
    Exit1->OnClick = [this](TPersistent* sender) { Exit1Click(sender); };
    About = addItem(MainMenu1->Items(), "About", "About");
    About1 = addItem(*About, "About1", "About");
    About1->OnClick = [this](TPersistent* sender) { About1Click(sender); };
    SetMenu(MainMenu1);
    SetClientSize(250, 293);

    StatusBar1 = CreateComponent<TStatusBar>(*this, "StatusBar1");
    StatusBar1->SetBounds(0, 274, 250, 19);
    StatusBar1->SetParent(this);
    for (int width : {150, 50, 50})
        StatusBar1->Panels().Add().SetWidth(width);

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
}

void TfrmVelcor::FormDestroy(TPersistent*) { FStrip.reset(); }

void TfrmVelcor::EmptyPicture() {
    ++FPictureGeneration;
    Picture().Clear();
    // A capture of the old picture ends with it; a new one sets its own look.
    Application->SetCursor(crDefault);
    StatusBar1->Panels()[0].SetText("");
}

void TfrmVelcor::Load1Click(TPersistent*) {
    OpenPictureDialog1->Title = "Open GIF picture";
    OpenPictureDialog1->DefaultExt = "gif";
    OpenPictureDialog1->Filter = "GIF image (*.gif)|*.gif|";
    if (!OpenPictureDialog1->Execute())
        return;
    LoadFile(OpenPictureDialog1->FileName);
}

void TfrmVelcor::LoadFile(const std::string& fileName) {
    EmptyPicture();
    FCaptureIndex = 0;
    Save1->SetEnabled(false);
    FLoadedFileName = fileName;
    Picture().LoadFromFile(FLoadedFileName);
    StatusBar1->Panels()[1].SetText(std::to_string(Picture().FrameCount()));
    StartCapture();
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
    GIFAnimator1->SetAnimate(true);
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
        // meanwhile, or for a picture loaded since, to be captured anew.
        if (generation == FPictureGeneration && CaptureIsCurrent())
            Save1->SetEnabled(true);
    } else {
        StatusBar1->Panels()[0].SetText("Please wait...");
        Application->SetCursor(crHourGlass);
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
    picture.FrameAt(FCaptureIndex).AsBitmap();  // renders the frame if it has not been yet
    Application->ProcessMessages();
    // A command run meanwhile (a Load, a Save as...) has emptied or replaced the picture: its
    // frames are gone, and the strip and count belong to the new one.
    if (generation != FPictureGeneration)
        return;
    DrawStripCell(*FStrip, FStripLayout, picture, FCaptureIndex);
    Application->ProcessMessages();
    if (generation != FPictureGeneration)
        return;
    ++FCaptureIndex;
}

void TfrmVelcor::EndCapture() {
    Save1->SetEnabled(true);
    GIFAnimator1->SetAnimate(false);
    Application->SetCursor(crDefault);
    StatusBar1->Panels()[0].SetText("");
    ShowMessage(ReadyToSaveText);
}

void TfrmVelcor::AbandonCapture() {
    FCaptureGeneration = UINT64_MAX;
    GIFAnimator1->SetAnimate(false);
    Application->SetCursor(crDefault);
    StatusBar1->Panels()[0].SetText("");
    Save1->SetEnabled(false);
}

void TfrmVelcor::Save1Click(TPersistent*) {
    SavePictureDialog1->Title = "Save DIB picture";
    SavePictureDialog1->DefaultExt = "dib";
    SavePictureDialog1->Filter = "DIB (*.dib)|*.dib|";
    SavePictureDialog1->FileName = StripFileNameFor(FLoadedFileName);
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
    EmptyPicture();
    StatusBar1->Panels()[1].SetText("");
    Save1->SetEnabled(false);
}

void TfrmVelcor::Exit1Click(TPersistent*) { Close(); }

void TfrmVelcor::About1Click(TPersistent*) { ShowAboutBox(); }
