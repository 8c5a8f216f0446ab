#pragma once
// TApplication: the program's application object (the global Application). It owns the Qt
// application and the forms, runs the message loop until the main form closes, keeps the
// application-wide cursor, and is the one place where event handlers are called: an
// exception that leaves a handler is shown in an error box (EAbort silently) and the program
// goes on.
#include "platform/core/Component.h"
#include "platform/ui/ModalService.h"

#include <functional>
#include <memory>
#include <string>

class QApplication;
class QEventLoop;
class TControl;
class TForm;
class TPersistent;

// Application-wide cursors.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

class TApplication : public TComponent {
public:
    // Makes the Qt application (argc must outlive this object) and becomes Application.
    TApplication(int& argc, char** argv);
    // Frees the forms (running their OnDestroy), then the Qt application.
    ~TApplication() override;

    std::string ClassName() const override { return "TApplication"; }

    void Initialize() {}
    // Makes a form owned by the application and runs its OnCreate; the first form made
    // becomes the main form.
    template <class T>
    void CreateForm(T*& reference);
    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and processes messages until Terminate (closing the main form
    // terminates). Returns at once when already terminated.
    void Run();
    // Handles all pending messages and returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The title used as the caption of the error box.
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title) { FTitle = title; }

    // The cursor shown over all windows of the program; crDefault lets each window choose.
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);

    // Calls an event handler; whatever it throws goes to HandleException. Every handler that
    // the platform layer calls (menu clicks, timer ticks, form events) goes through here.
    void RunHandler(const std::function<void()>& handler) noexcept;
    // Runs a handler (through RunHandler) once the message loop gets to it, after the messages
    // already waiting, such as the main form's first paint. The handler belongs to `receiver`:
    // it is dropped when that control is freed before the loop gets to it.
    void Queue(TControl& receiver, std::function<void()> handler);
    // Shows the exception being handled (call it from inside a catch block) in an error box
    // with an OK button; EAbort shows nothing.
    void HandleException(TPersistent* sender);
    void ShowException(const std::string& message);

    // The modal service in use: the one installed by SetModalService, else the Qt dialogs.
    TModalService& ModalService();
    // Installs a service (not owned; null returns to the Qt dialogs); returns the one before.
    TModalService* SetModalService(TModalService* service);

private:
    friend class TForm;
    void AdoptForm(std::unique_ptr<TForm> form);
    void FormDestroyed(const TForm* form);

    std::unique_ptr<QApplication> FQtApplication;
    TForm* FMainForm = nullptr;
    QEventLoop* FRunLoop = nullptr;
    bool FTerminated = false;
    std::string FTitle;
    TCursor FCursor = crDefault;
    TQtModalService FQtModalService;
    TModalService* FModalService = nullptr;
};

// The application object; null before it is made and after it is gone.
extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    AdoptForm(std::move(form));
}
