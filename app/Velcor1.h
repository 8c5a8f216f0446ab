#pragma once
// TfrmVelcor: the converter's main window. File > Load reads a GIF into the preview and starts
// the capture: the preview plays the animation, and each frame change copies the next frame
// into its cell of the strip, a 24-bit DIB as wide as all frames side by side. Once every
// frame is in, File > Save as... writes the strip as a ".dib" file.
//
// Beyond that flow: the sheet view below the preview shows the strip as it fills; Capture >
// Capture now builds it at once, Capture > Stop ends a running capture; files can be dropped
// on the window or chosen from File > Open Recent; Edit > Copy and Paste exchange pictures
// with the desktop's clipboard.
#include "app/RecentFiles.h"
#include "platform/ui/Form.h"
#include "strip/SpriteStrip.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDIB;
class TGIFAnimator;
class TGIFImage;
class TMainMenu;
class TMenuItem;
class TOpenPictureDialog;
class TSavePictureDialog;
class TScrollBox;
class TSheetView;
class TStatusBar;

class TfrmVelcor : public TForm {
public:
    // Makes the window's components with their stored settings; Application->CreateForm then
    // runs FormCreate.
    TfrmVelcor();
    ~TfrmVelcor() override;

    std::string ClassName() const override { return "TfrmVelcor"; }

    // The components, owned by the form.
    TScrollBox* ScrollBox1 = nullptr;
    TGIFAnimator* GIFAnimator1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TSheetView* SheetView1 = nullptr;  // shown once there is a strip
    TOpenPictureDialog* OpenPictureDialog1 = nullptr;
    TSavePictureDialog* SavePictureDialog1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* File1 = nullptr;
    TMenuItem* Load1 = nullptr;
    TMenuItem* OpenRecent1 = nullptr;
    TMenuItem* Save1 = nullptr;
    TMenuItem* Export1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* Exit1 = nullptr;
    TMenuItem* Edit1 = nullptr;
    TMenuItem* Copy1 = nullptr;
    TMenuItem* Paste1 = nullptr;
    TMenuItem* Capture1 = nullptr;
    TMenuItem* CaptureNow1 = nullptr;
    TMenuItem* StopCapture1 = nullptr;
    TMenuItem* View1 = nullptr;
    TMenuItem* ZoomFit1 = nullptr;
    TMenuItem* ZoomActual1 = nullptr;
    TMenuItem* Zoom2x1 = nullptr;
    TMenuItem* Zoom4x1 = nullptr;
    TMenuItem* Zoom8x1 = nullptr;
    TMenuItem* About = nullptr;
    TMenuItem* About1 = nullptr;

    // Event handlers.
    void FormCreate(TPersistent* sender);
    void FormDestroy(TPersistent* sender);
    void Load1Click(TPersistent* sender);
    void Save1Click(TPersistent* sender);
    void Exit1Click(TPersistent* sender);
    void GIFAnimator1FrameChanged(TPersistent* sender);
    void Export1Click(TPersistent* sender);
    void Copy1Click(TPersistent* sender);
    void Paste1Click(TPersistent* sender);
    void CaptureNow1Click(TPersistent* sender);
    void StopCapture1Click(TPersistent* sender);
    // What File > Load does once a file is chosen: reads it into the preview and starts the
    // capture. Open Recent, dropped files and a file named on the command line come here too.
    void LoadFile(std::string fileName);
    void FormDropFiles(const std::vector<std::string>& fileNames);

    // Loads a file named on the command line once the message loop runs, so that the window
    // shows, the preview ticks and an error goes to the error box as for File > Load. A
    // relative name is made absolute first, as the open dialog's names are.
    void QueueLoad(const std::string& fileName);

    // What the capture has made so far (read by tests and nothing else).
    TDIB& Strip() const { return *FStrip; }
    int32_t CaptureIndex() const { return FCaptureIndex; }
    int32_t CellWidth() const { return FCellWidth; }
    int32_t CellStepY() const { return FCellStepY; }
    const std::string& LoadedFileName() const { return FLoadedFileName; }
    const TRecentFiles& RecentFiles() const { return FRecentFiles; }
    // The progress of a running capture ("frame k of N"), in status panel 2.
    static constexpr int ProgressPanel = 2;

private:
    void CreateComponents();
    void About1Click(TPersistent* sender);

    TGIFImage& Picture() const;
    // Everything that follows from the window's state: the enabled commands, the cursor, the
    // progress texts and the title. Called after every change of that state.
    void UpdateCommands();
    // Reads the picture with read (a file or the clipboard) as Load does: empties it first,
    // starts the capture after, and names the file in the first line of an error.
    void LoadPicture(const std::string& fileName, const std::function<void()>& read);
    void LoadFailed();
    void ShowStripInView();
    void FitWindowToPicture();
    void UpdateRecentMenu();
    void RecentFileClick(const std::string& fileName);
    // Empties the preview's picture. Every change of the picture goes through here or through
    // Load, so that a capture step under way notices it (FPictureGeneration).
    void EmptyPicture();
    void StartCapture();
    void CaptureStep();
    void EndCapture();
    // After an error in a capture step or at its end: no more ticks, the window back to its
    // idle look, nothing to save.
    void AbandonCapture();
    bool CaptureIsCurrent() const { return FCaptureGeneration == FPictureGeneration; }
    // A timed capture is running: set up for this picture and not ended, stopped or failed.
    bool Capturing() const;

    std::unique_ptr<TDIB> FStrip;
    int32_t FCaptureIndex = 0;
    std::string FLoadedFileName;
    int32_t FCellWidth = 0;
    int32_t FCellStepY = 0;  // always 0: the cells lie in one row
    TStripLayout FStripLayout;
    // Counts the pictures the preview has held (each Load and each emptying makes a new one),
    // and the captures that ended early (Stop, Capture now). A capture belongs to the picture
    // it was set up for; a capture step that processed messages compares the two before it
    // touches the picture again, since a command run meanwhile may have emptied or replaced
    // it, or ended the capture.
    uint64_t FPictureGeneration = 0;
    uint64_t FCaptureGeneration = UINT64_MAX;  // none yet
    // The strip is complete (or, for two frames or fewer, announced) and may be saved.
    bool FStripReady = false;
    // The strip in the sheet view belongs to this file ("" for none).
    std::string FShownFileName;
    TRecentFiles FRecentFiles;
    std::vector<TMenuItem*> FRecentItems;
};

// The main window, made by the program entry.
extern TfrmVelcor* frmVelcor;
