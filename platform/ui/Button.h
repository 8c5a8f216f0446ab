#pragma once
// TButton: a push button. Pressing it (a click, Space while it has the focus, Enter when it is
// the default button, Esc when it is the cancel button) calls Click: a button with a modal
// result hands it to its form, which ends the form's modal showing, and then OnClick runs
// through the application's error display.
#include "platform/graphics/Graphic.h"
#include "platform/ui/Control.h"
#include "platform/ui/ModalService.h"
#include "platform/ui/QtHolder.h"

#include <QPushButton>
#include <QShortcut>

#include <string>

class TButton : public TControl {
public:
    TButton();
    ~TButton() override;

    std::string ClassName() const override { return "TButton"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    // Enter anywhere in the button's window presses the default button (unless another button
    // has the focus: Enter presses that one).
    bool Default() const { return FDefault; }
    void SetDefault(bool isDefault);
    // Esc anywhere in the button's window presses the cancel button.
    bool Cancel() const { return FCancel; }
    void SetCancel(bool isCancel);
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result) { FModalResult = result; }
    bool Enabled() const;
    void SetEnabled(bool enabled);

    virtual void Click();
    TNotifyEvent OnClick;

    QPushButton* PushButton() const { return static_cast<QPushButton*>(Widget()); }

private:
    void EnterPressed();

    std::string FCaption;
    bool FDefault = false;
    bool FCancel = false;
    TModalResult FModalResult = mrNone;
    TQtHolder<QShortcut> FEnterKey;
    TQtHolder<QShortcut> FReturnKey;
    TQtHolder<QShortcut> FEscapeKey;
};
