#pragma once
// The one seam for every modal interaction of the program: file dialogs and message boxes.
// Components ask Application->ModalService(); the default shows the real Qt dialogs, and a
// test installs its own service that answers as a user would (and can keep a box "open" for
// a while with RunNestedLoopFor, as a real modal box runs its own event loop).
#include <functional>
#include <string>
#include <vector>

class TOpenDialog;
class TSaveDialog;

// Results of modal boxes and forms.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// What a message box shows and how it can end.
struct TMessageBoxRequest {
    std::string Caption;
    std::string Text;  // line breaks as "\r\n" or "\n"
    TMsgDlgType Type = mtInformation;
    TMsgDlgButtons Buttons;  // in the order shown
    TMsgDlgBtn DefaultButton = mbOK;  // what Enter presses
    TMsgDlgBtn EscapeButton = mbOK;   // what Esc and the close box answer
};

TModalResult ModalResultOf(TMsgDlgBtn button);

class TModalService {
public:
    virtual ~TModalService() = default;
    // Shows the dialog modally; true with dialog's FileName set to the chosen file, false when
    // the user cancelled.
    virtual bool ExecuteOpenDialog(TOpenDialog& dialog) = 0;
    virtual bool ExecuteSaveDialog(TSaveDialog& dialog) = 0;
    // Shows the box modally and returns the modal result of the button that ended it.
    virtual TModalResult MessageBox(const TMessageBoxRequest& request) = 0;
};

// The real dialogs and boxes of Qt.
class TQtModalService : public TModalService {
public:
    bool ExecuteOpenDialog(TOpenDialog& dialog) override;
    bool ExecuteSaveDialog(TSaveDialog& dialog) override;
    TModalResult MessageBox(const TMessageBoxRequest& request) override;
};

// A message box through the application's modal service. The caption follows the type
// ("Warning", "Error", "Information", "Confirmation"); Enter presses the first button; Esc
// and the close box answer Cancel when the box has it, else No, else the first button.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons);
// An information box with one OK button.
void ShowMessage(const std::string& text);

// Runs a nested event loop for the given time, as an open modal box does: timers, posted
// events and repaints go on meanwhile.
void RunNestedLoopFor(int milliseconds);
// Runs a nested event loop until done() is true or the time is up; returns done().
bool RunNestedLoopUntil(const std::function<bool()>& done, int timeoutMilliseconds);
