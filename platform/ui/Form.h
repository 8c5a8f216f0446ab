#pragma once
// TForm: a top-level window with an optional menu bar and a client area in which its
// controls are placed. Forms are made by Application->CreateForm (which runs OnCreate) and
// freed by their owner; freeing runs OnDestroy first, while all components still exist.
#include "platform/graphics/Graphic.h"
#include "platform/ui/Control.h"

#include <QMainWindow>
#include <QPointer>

#include <string>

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

    // Runs OnCreate through the application's error display; called once by CreateForm.
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    QMainWindow* Window() const;
    QWidget* ClientWidget() const override { return FClient.data(); }

protected:
    bool WidgetEvent(QObject* watched, QEvent* event) override;

private:
    void ApplyClientSize();
    void Closed();

    std::string FCaption;
    QPointer<QWidget> FClient;  // owned by the window
    TMainMenu* FMenu = nullptr;
    TPosition FPosition = poDesigned;
    TFormBorderStyle FBorderStyle = bsSizeable;
    int FClientWidth = 0;
    int FClientHeight = 0;
    bool FPlaced = false;
    bool FDestroying = false;
};
