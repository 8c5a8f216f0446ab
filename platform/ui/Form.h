#pragma once
// TForm: a top-level window with an optional menu bar and a client area in which its
// controls are placed. Forms are made by Application->CreateForm (which runs OnCreate) and
// freed by their owner; freeing runs OnDestroy first, while all components still exist.
#include "platform/graphics/Graphic.h"
#include "platform/ui/Control.h"
#include "platform/ui/ModalService.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QEventLoop;
class TMainMenu;

enum TPosition { poDesigned, poScreenCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };

class TForm : public TControl {
public:
    TForm();
    ~TForm() override;

    std::string ClassName() const override { return "TForm"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    // The client area: the window below its menu bar.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition position) { FPosition = position; }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    // height < 0: the characters' pixel height, as the platform's fonts count it.
    void SetFont(const std::string& name, int height);
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);

    void Show();
    void Hide();
    // Hides the form; closing the main form terminates the application. No question is asked.
    void Close();

    // Runs OnCreate through the application's error display, once: by CreateForm, or by the
    // constructor of a form that is made directly.
    void DoCreate();

    // Shows the form modally: the program's other windows take no input until it ends, which
    // is when ModalResult becomes non-zero (a button with a modal result; Close and the close
    // box give mrCancel). Returns that result; the form is hidden then, not freed. A form that
    // is already showing cannot be shown modally (EInvalidOperation).
    TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    // A non-zero result ends the modal showing once the running handler returns.
    void SetModalResult(TModalResult result);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    // Local files dropped on the window, in the order the desktop gives them. While a handler
    // is set the window takes drags that carry local files; it is called through the
    // application's error display.
    using TDropFilesEvent = std::function<void(const std::vector<std::string>& fileNames)>;
    void SetOnDropFiles(TDropFilesEvent handler);

    QMainWindow* Window() const;
    QWidget* ClientWidget() const override { return FClient.data(); }

protected:
    bool WidgetEvent(QObject* watched, QEvent* event) override;
    // Runs OnDestroy, once. A derived form whose OnDestroy handler uses the form's own members
    // calls it first in its destructor, while those members still exist; otherwise the base
    // destructor runs it.
    void BeforeDestruction();

private:
    // Drag-and-drop events of the window; true when handled.
    bool DropEvent(QEvent* event);
    void ApplyClientSize();
    void Closed();

    TDropFilesEvent FOnDropFiles;
    QEventLoop* FModalLoop = nullptr;  // while shown modally
    TModalResult FModalResult = mrNone;
    bool FCreateHandled = false;
    std::string FCaption;
    QPointer<QWidget> FClient;  // owned by the window
    TMainMenu* FMenu = nullptr;
    TPosition FPosition = poDesigned;
    TFormBorderStyle FBorderStyle = bsSizeable;
    int FClientWidth = 0;
    int FClientHeight = 0;
    bool FPlaced = false;
    bool FDestroying = false;
    bool FDestroyHandled = false;
};
