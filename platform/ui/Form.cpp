/*
 * Runs a top-level window as a QMainWindow whose central widget is the client area, and maps the
 * caption, client size, border style, font and menu onto Qt window settings. The requested client
 * size is stored and applied again by ApplyClientSize whenever the menu or border style changes,
 * since the menu bar's height and the fixed-size limit depend on both. Close and the window's
 * close box both lead to Closed, which ends a modal showing with mrCancel and terminates the
 * application when this is the main form. ShowModal runs a nested QEventLoop that SetModalResult
 * quits. OnCreate, OnDestroy and dropped files run through Application->RunHandler.
 */
#include "platform/ui/Form.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Menus.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

TForm::TForm() : TControl(new QMainWindow) {
    // setCentralWidget hands the client widget to the window, which then owns it; FClient is a
    // QPointer so it reads null once the window has freed it.
    FClient = new QWidget;
    Window()->setCentralWidget(FClient);
    WatchWidget(FClient);
    SetColor(clBtnFace);
}

TForm::~TForm() {
    BeforeDestruction();
    // The components go while the window they sit on still exists.
    DestroyComponents();
    DetachWidgetEvents();
    if (Application != nullptr)
        Application->FormDestroyed(this);
}

void TForm::BeforeDestruction() {
    // FDestroying is set even when OnDestroy already ran, so close events that arrive during
    // teardown do not reach Closed.
    FDestroying = true;
    if (FDestroyHandled)
        return;
    FDestroyHandled = true;
    if (OnDestroy && Application != nullptr)
        Application->RunHandler([this] { OnDestroy(this); });
}

QMainWindow* TForm::Window() const { return static_cast<QMainWindow*>(Widget()); }

void TForm::SetCaption(const std::string& caption) {
    FCaption = caption;
    if (QMainWindow* window = Window())
        window->setWindowTitle(QString::fromStdString(caption));
}

int TForm::ClientWidth() const { return FClient ? FClient->width() : 0; }
int TForm::ClientHeight() const { return FClient ? FClient->height() : 0; }

void TForm::SetClientSize(int width, int height) {
    FClientWidth = width;
    FClientHeight = height;
    ApplyClientSize();
}

void TForm::ApplyClientSize() {
    QMainWindow* window = Window();
    // A size of zero or less (the state before SetClientSize) leaves the window as it is.
    if (window == nullptr || FClientWidth <= 0 || FClientHeight <= 0)
        return;
    // The menu bar sits inside the window, so it is added to the height: a 300x200 client with a
    // 22-pixel menu bar gives a 300x222 window.
    const int menuHeight = FMenu != nullptr ? window->menuBar()->sizeHint().height() : 0;
    window->resize(FClientWidth, FClientHeight + menuHeight);
    // Lay the client area out now, so that its size and the aligned controls are right even
    // before the window is first shown (a hidden widget gets its resize events only later).
    if (window->layout() != nullptr) {
        window->layout()->invalidate();
        window->layout()->activate();
    }
    AlignControls();
    // Any style other than bsSizeable pins the window at this size; SetBorderStyle(bsSizeable)
    // removes the pin by resetting the minimum and maximum.
    if (FBorderStyle != bsSizeable)
        window->setFixedSize(window->size());
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    FBorderStyle = style;
    QMainWindow* window = Window();
    if (window == nullptr)
        return;
    // bsSingle and bsSizeable get the same flags and differ only in the fixed size that
    // ApplyClientSize sets.
    Qt::WindowFlags flags = Qt::Window;
    switch (style) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsDialog:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                Qt::WindowCloseButtonHint;
        break;
    default: break;
    }
    window->setWindowFlags(flags);
    if (style == bsSizeable) {
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // Applies the size again, so a fixed style is pinned at the current client size.
    ApplyClientSize();
}

void TForm::SetFont(const std::string& name, int height) {
    QMainWindow* window = Window();
    if (window == nullptr)
        return;
    window->setFont(MakeQFont(name, height));
}

void TForm::SetMenu(TMainMenu* menu) {
    QMainWindow* window = Window();
    // The old menu is released first, so it no longer fills this window's menu bar; the new one is
    // stored even when there is no window.
    if (FMenu != nullptr)
        FMenu->AttachTo(nullptr);
    FMenu = menu;
    if (window == nullptr)
        return;
    if (menu != nullptr)
        menu->AttachTo(window->menuBar());
    // An empty menu bar is hidden, and ApplyClientSize then adds no menu height.
    window->menuBar()->setVisible(menu != nullptr);
    ApplyClientSize();
}

void TForm::Show() {
    QMainWindow* window = Window();
    if (window == nullptr)
        return;
    // Centres the window only on the first Show; later showings keep the place it was left at. The
    // frame geometry is centred on the screen's available area, so the title bar is included.
    if (!FPlaced && FPosition == poScreenCenter) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    FPlaced = true;
    window->show();
    window->raise();
    window->activateWindow();
}

void TForm::Hide() {
    if (QMainWindow* window = Window())
        window->hide();
}

void TForm::Close() {
    Hide();
    Closed();
}

void TForm::Closed() {
    // A modal form is not gone when closed: its showing ends with the cancel result.
    if (FModalLoop != nullptr && FModalResult == mrNone)
        SetModalResult(mrCancel);
    // Closing the main form ends the application, even when the form is shown modally.
    if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::DoCreate() {
    if (FCreateHandled)
        return;
    FCreateHandled = true;
    if (OnCreate && Application != nullptr)
        Application->RunHandler([this] { OnCreate(this); });
}

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    // Only local-file URLs are kept, so a drag that carries only other links is refused.
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

} // namespace

void TForm::SetOnDropFiles(TDropFilesEvent handler) {
    FOnDropFiles = std::move(handler);
    if (QMainWindow* window = Window())
        window->setAcceptDrops(bool(FOnDropFiles));
}

bool TForm::DropEvent(QEvent* event) {
    if (!FOnDropFiles)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const std::vector<std::string> files = LocalFiles(drop->mimeData());
    if (files.empty())
        return false;
    // Qt delivers a Drop only if DragEnter and DragMove were accepted; only the Drop itself runs
    // the handler. The list is captured by copy.
    if (event->type() != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    drop->acceptProposedAction();
    if (Application != nullptr)
        Application->RunHandler([this, files] { FOnDropFiles(files); });
    return true;
}

bool TForm::WidgetEvent(QObject* watched, QEvent* event) {
    if (watched == Widget() && (event->type() == QEvent::DragEnter ||
                                event->type() == QEvent::DragMove || event->type() == QEvent::Drop))
        if (DropEvent(event))
            return true;
    // The window's close box: the window hides itself after this, as Close does.
    if (watched == Widget() && event->type() == QEvent::Close && !FDestroying)
        Closed();
    // The close event is not consumed: passing it on lets the window hide itself.
    return TControl::WidgetEvent(watched, event);
}

TModalResult TForm::ShowModal() {
    QMainWindow* window = Window();
    if (window == nullptr || window->isVisible() || FModalLoop != nullptr)
        RaiseInvalidOperation("Cannot make a visible window modal");
    // Whatever ends the showing, the window is hidden and modeless again afterwards.
    struct TModalScope {
        TForm& Form;
        QMainWindow& Window;
        QEventLoop Loop;
        explicit TModalScope(TForm& form, QMainWindow& window) : Form(form), Window(window) {
            Window.setWindowModality(Qt::ApplicationModal);
            Form.FModalLoop = &Loop;
        }
        ~TModalScope() {
            Form.FModalLoop = nullptr;
            Window.hide();
            Window.setWindowModality(Qt::NonModal);
        }
    } scope(*this, *window);
    // Cleared before Show, so a result left from an earlier showing does not end this one at once.
    FModalResult = mrNone;
    Show();
    // exec can return while the result is still mrNone, and the loop then starts again.
    while (FModalResult == mrNone) {
        // A loop that cannot run (the Qt application is quitting) ends the showing as cancelled.
        if (scope.Loop.exec() < 0 && FModalResult == mrNone)
            FModalResult = mrCancel;
    }
    return FModalResult;
}

void TForm::SetModalResult(TModalResult result) {
    FModalResult = result;
    // mrNone never quits the loop.
    if (FModalLoop != nullptr && result != mrNone)
        FModalLoop->quit();
}
