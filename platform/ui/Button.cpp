/*
 * Wraps a QPushButton as a platform button. Qt's clicked signal, the Enter and Return shortcuts of
 * a default button and the Esc shortcut of a cancel button all lead to Click. Click passes the
 * modal result to the nearest enclosing form before running OnClick through the application. The
 * shortcuts live in holder members and are rebuilt each time Default or Cancel is set.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <QApplication>

namespace {

// Walks up from the control's parent, not the control itself, and returns the first form found;
// null when no ancestor is a form.
TForm* ParentForm(TControl* control) {
    for (TControl* parent = control->Parent(); parent != nullptr; parent = parent->Parent())
        if (auto* form = dynamic_cast<TForm*>(parent))
            return form;
    return nullptr;
}

}  // namespace

TButton::TButton() : TControl(new QPushButton) {
    QPushButton* button = PushButton();
    // With Qt's auto-default off, the button becomes the default only through SetDefault.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
    SetBounds(0, 0, 75, 25);
}

TButton::~TButton() {
    // The shortcut callbacks capture this, so events and shortcuts are dropped here, before the
    // members they reach are destroyed.
    DetachWidgetEvents();
    FEnterKey.Reset();
    FReturnKey.Reset();
    FEscapeKey.Reset();
}

void TButton::SetCaption(const std::string& caption) {
    FCaption = caption;
    if (QPushButton* button = PushButton())
        button->setText(QString::fromStdString(caption));
}

bool TButton::Enabled() const {
    const QPushButton* button = PushButton();
    return button != nullptr && button->isEnabled();
}

void TButton::SetEnabled(bool enabled) {
    if (QPushButton* button = PushButton())
        button->setEnabled(enabled);
}

void TButton::SetDefault(bool isDefault) {
    FDefault = isDefault;
    QPushButton* button = PushButton();
    if (button == nullptr)
        return;
    button->setDefault(isDefault);
    // The old shortcuts go first, so a button that stops being the default no longer answers
    // Enter.
    FEnterKey.Reset();
    FReturnKey.Reset();
    if (!isDefault)
        return;
    // The keys belong to the whole window; a shortcut of a hidden or disabled button is off.
    FReturnKey.Reset(new QShortcut(QKeySequence(Qt::Key_Return), button, [this] { EnterPressed(); },
                                   Qt::WindowShortcut));
    FEnterKey.Reset(new QShortcut(QKeySequence(Qt::Key_Enter), button, [this] { EnterPressed(); },
                                  Qt::WindowShortcut));
}

void TButton::SetCancel(bool isCancel) {
    FCancel = isCancel;
    QPushButton* button = PushButton();
    if (button == nullptr)
        return;
    FEscapeKey.Reset();
    if (isCancel)
        FEscapeKey.Reset(new QShortcut(QKeySequence(Qt::Key_Escape), button, [this] { Click(); },
                                       Qt::WindowShortcut));
}

void TButton::EnterPressed() {
    QPushButton* button = PushButton();
    // When another enabled button in the same window has the focus, Enter presses that button
    // instead of this one.
    auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (focused != nullptr && focused != button && focused->window() == button->window() &&
        focused->isEnabled()) {
        focused->click();
        return;
    }
    Click();
}

void TButton::Click() {
    // The form learns the result first, so that it closes even when OnClick fails.
    if (FModalResult != mrNone)
        if (TForm* form = ParentForm(this))
            form->SetModalResult(FModalResult);
    if (OnClick && Application != nullptr)
        Application->RunHandler([this] { OnClick(this); });
}
