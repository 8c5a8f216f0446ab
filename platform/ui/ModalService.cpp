/*
 * Implements the modal helpers over Qt. TQtModalService runs the file dialogs through
 * RunQtFileDialog and shows message boxes as QMessageBox, parented to DialogParentWindow.
 * MessageDlg fills a TMessageBoxRequest with caption, default and escape button, then hands it to
 * the application's current service, so a replacement service sees the same request. The
 * nested-loop helpers spin a QEventLoop, so timers and events keep running while a caller waits.
 */
#include "platform/ui/ModalService.h"

#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/QtFileDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

QMessageBox::StandardButton QtButton(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return QMessageBox::Yes;
    case mbNo: return QMessageBox::No;
    case mbOK: return QMessageBox::Ok;
    case mbCancel: return QMessageBox::Cancel;
    case mbAbort: return QMessageBox::Abort;
    case mbRetry: return QMessageBox::Retry;
    case mbIgnore: return QMessageBox::Ignore;
    }
    // Reached only for a value outside the enum, which gets an OK button.
    return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(TMsgDlgType type) {
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

std::string CaptionOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    // mtCustom takes the application's title, or an empty caption when there is no Application.
    default: return Application != nullptr ? Application->Title() : std::string();
    }
}

QString PlainLines(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

bool Contains(const TMsgDlgButtons& buttons, TMsgDlgBtn button) {
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

}  // namespace

// Prefers the active window, then the main form's window. Null leaves the box without a parent
// window.
QWidget* DialogParentWindow() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (Application != nullptr && Application->MainForm() != nullptr)
        return Application->MainForm()->Window();
    return nullptr;
}

TModalResult ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    }
    return mrNone;
}

bool TQtModalService::ExecuteOpenDialog(TOpenDialog& dialog) {
    return RunQtFileDialog(dialog, TFileDialogMode::Open);
}

bool TQtModalService::ExecuteSaveDialog(TSaveDialog& dialog) {
    return RunQtFileDialog(dialog, TFileDialogMode::Save);
}

TModalResult TQtModalService::MessageBox(const TMessageBoxRequest& request) {
    QMessageBox box(QtIcon(request.Type), QString::fromStdString(request.Caption),
                    PlainLines(request.Text), QMessageBox::NoButton, DialogParentWindow());
    // Remembers which Qt button stands for which TMsgDlgBtn, because clickedButton only gives the
    // widget back.
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
    for (TMsgDlgBtn button : request.Buttons) {
        QPushButton* pushButton = box.addButton(QtButton(button));
        buttons.emplace_back(pushButton, button);
        if (button == request.DefaultButton)
            box.setDefaultButton(pushButton);
        if (button == request.EscapeButton)
            box.setEscapeButton(pushButton);
    }
    box.exec();
    for (const auto& [pushButton, button] : buttons)
        if (box.clickedButton() == pushButton)
            return ModalResultOf(button);
    // When no listed button was clicked, the box ends as its escape button would.
    return ModalResultOf(request.EscapeButton);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons) {
    TMessageBoxRequest request;
    request.Caption = CaptionOf(type);
    request.Text = text;
    request.Type = type;
    // No buttons means a single OK. For {mbYes, mbNo}, Enter gives mrYes and Esc gives mrNo. For
    // {mbAbort, mbRetry, mbIgnore}, which lacks Cancel and No, Esc gives mrAbort.
    request.Buttons = buttons.empty() ? TMsgDlgButtons{mbOK} : buttons;
    request.DefaultButton = request.Buttons.front();
    if (Contains(request.Buttons, mbCancel))
        request.EscapeButton = mbCancel;
    else if (Contains(request.Buttons, mbNo))
        request.EscapeButton = mbNo;
    else
        request.EscapeButton = request.Buttons.front();
    return Application->ModalService().MessageBox(request);
}

void ShowMessage(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }

void RunNestedLoopFor(int milliseconds) {
    QEventLoop loop;
    // A negative time is treated as 0. The timer quits the loop, and exec blocks until then while
    // other events run.
    QTimer::singleShot(std::max(milliseconds, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunNestedLoopUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Polls done() between 5 ms slices of event processing. A timeout of 0 or less runs no slice,
    // and done() is asked once more for the result.
    while (!done() && elapsed.elapsed() < timeoutMilliseconds)
        RunNestedLoopFor(5);
    return done();
}
