#include "platform/ui/Form.h"

#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

#include <cstdlib>

TForm::TForm() : TControl(new QMainWindow) {
    FClient = new QWidget;
    Window()->setCentralWidget(FClient);
    WatchWidget(FClient);
    SetColor(clBtnFace);
}

TForm::~TForm() {
    FDestroying = true;
    if (OnDestroy && Application != nullptr)
        Application->RunHandler([this] { OnDestroy(this); });
    // The components go while the window they sit on still exists.
    DestroyComponents();
    DetachWidgetEvents();
    if (Application != nullptr)
        Application->FormDestroyed(this);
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
    if (window == nullptr || FClientWidth <= 0 || FClientHeight <= 0)
        return;
    const int menuHeight = FMenu != nullptr ? window->menuBar()->sizeHint().height() : 0;
    window->resize(FClientWidth, FClientHeight + menuHeight);
    // Lay the client area out now, so that its size and the aligned controls are right even
    // before the window is first shown (a hidden widget gets its resize events only later).
    if (window->layout() != nullptr) {
        window->layout()->invalidate();
        window->layout()->activate();
    }
    AlignControls();
    if (FBorderStyle != bsSizeable)
        window->setFixedSize(window->size());
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    FBorderStyle = style;
    QMainWindow* window = Window();
    if (window == nullptr)
        return;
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
    ApplyClientSize();
}

void TForm::SetFont(const std::string& name, int height) {
    QMainWindow* window = Window();
    if (window == nullptr)
        return;
    QFont font(QString::fromStdString(name));
    font.setPixelSize(std::abs(height));
    window->setFont(font);
}

void TForm::SetMenu(TMainMenu* menu) {
    QMainWindow* window = Window();
    if (FMenu != nullptr)
        FMenu->AttachTo(nullptr);
    FMenu = menu;
    if (window == nullptr)
        return;
    if (menu != nullptr)
        menu->AttachTo(window->menuBar());
    window->menuBar()->setVisible(menu != nullptr);
    ApplyClientSize();
}

void TForm::Show() {
    QMainWindow* window = Window();
    if (window == nullptr)
        return;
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
    if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::DoCreate() {
    if (OnCreate && Application != nullptr)
        Application->RunHandler([this] { OnCreate(this); });
}

bool TForm::WidgetEvent(QObject* watched, QEvent* event) {
    // The window's close box: the window hides itself after this, as Close does.
    if (watched == Widget() && event->type() == QEvent::Close && !FDestroying)
        Closed();
    return TControl::WidgetEvent(watched, event);
}
