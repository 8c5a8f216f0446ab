/*
 * Wraps a QApplication and sends handler calls through RunHandler, where an exception becomes an
 * error box through HandleException and ShowException, using the installed modal service or the Qt
 * one. Run shows the main form and runs a local event loop that Terminate quits; FRunLoop is set
 * only while that loop exists. Forms come in through AdoptForm, and FormDestroyed clears the
 * main-form pointer when that form goes.
 */
#include "platform/ui/Application.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>

TApplication* Application = nullptr;

namespace {

Qt::CursorShape QtCursorShape(TCursor cursor) {
    switch (cursor) {
    case crHourGlass: return Qt::WaitCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : FQtApplication(std::make_unique<QApplication>(argc, argv)) {
    // The program decides when it ends (the main form closing), not Qt.
    QApplication::setQuitOnLastWindowClosed(false);
    // The title starts as the program file's name without its folder and last extension; for
    // example, "/usr/bin/app.bin" gives "app".
    FTitle = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName().toStdString()
                      : std::string();
    Application = this;
}

TApplication::~TApplication() {
    // The forms go first: their windows, timers and event handlers need the Qt application.
    FMainForm = nullptr;
    DestroyComponents();
    // Any override cursor still set is removed while QApplication still exists.
    SetCursor(crDefault);
    Application = nullptr;
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    TForm* created = form.get();
    InsertComponent(std::move(form));
    // The main form is set before DoCreate, so code run during creation already sees it.
    if (FMainForm == nullptr)
        FMainForm = created;
    created->DoCreate();
}

void TApplication::FormDestroyed(const TForm* form) {
    if (form == FMainForm)
        FMainForm = nullptr;
}

void TApplication::Run() {
    if (FTerminated)
        return;
    if (FMainForm != nullptr)
        FMainForm->Show();
    QEventLoop loop;
    FRunLoop = &loop;
    // This is checked again because Show may run code that terminates, and a quit before exec
    // would not end the loop.
    if (!FTerminated)
        loop.exec();
    FRunLoop = nullptr;
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::Terminate() {
    FTerminated = true;
    // The loop ends once control returns to it, after any handler still running.
    if (FRunLoop != nullptr)
        FRunLoop->quit();
}

void TApplication::SetCursor(TCursor cursor) {
    if (cursor == FCursor)
        return;
    // Qt keeps a stack of override cursors, so exactly one is pushed while a non-default cursor
    // shows: it is set on the first change, changed after that, and restored on the return to
    // crDefault.
    if (cursor == crDefault)
        QApplication::restoreOverrideCursor();
    else if (FCursor == crDefault)
        QApplication::setOverrideCursor(QCursor(QtCursorShape(cursor)));
    else
        QApplication::changeOverrideCursor(QCursor(QtCursorShape(cursor)));
    FCursor = cursor;
}

void TApplication::RunHandler(const std::function<void()>& handler) noexcept {
    try {
        if (handler)
            handler();
    } catch (...) {
        // HandleException is guarded as well, because RunHandler is noexcept and an exception
        // leaving it would end the program.
        try {
            HandleException(this);
        } catch (...) {
            // Showing the error failed as well (no memory for the box); nothing more to do.
        }
    }
}

void TApplication::Queue(TControl& receiver, std::function<void()> handler) {
    // The receiver's widget is the call's context: Qt drops the call when the widget goes.
    QMetaObject::invokeMethod(
        receiver.Widget(), [this, handler = std::move(handler)] { RunHandler(handler); },
        Qt::QueuedConnection);
}

void TApplication::HandleException(TPersistent*) {
    try {
        // Rethrows the exception being handled so that it can be sorted by type. Called with no
        // exception active, this throw ends the program.
        throw;
    } catch (const EAbort&) {
    } catch (const Exception& error) {
        ShowException(error.Message());
    } catch (const std::bad_alloc&) {
        ShowException("Out of memory");
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("Unknown error");
    }
}

void TApplication::ShowException(const std::string& message) {
    TMessageBoxRequest request;
    request.Caption = FTitle;
    request.Text = message;
    request.Type = mtError;
    request.Buttons = {mbOK};
    request.DefaultButton = mbOK;
    request.EscapeButton = mbOK;
    ModalService().MessageBox(request);
}

TModalService& TApplication::ModalService() {
    return FModalService != nullptr ? *FModalService : FQtModalService;
}

TModalService* TApplication::SetModalService(TModalService* service) {
    TModalService* previous = FModalService;
    FModalService = service;
    return previous;
}
