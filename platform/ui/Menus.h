#pragma once
// Menus: TMenuItem (a command, a line, or a submenu of further items) and TMainMenu, the
// item tree shown as a form's menu bar. An item whose caption is "-" is a line; lines that
// would stand next to another line or at either end of a menu are not shown, so two adjacent
// lines show as one.
#include "platform/core/Component.h"
#include "platform/graphics/Graphic.h"
#include "platform/ui/QtHolder.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMenuBar;
class TMainMenu;

// A shortcut: a virtual-key code in the low byte, modifier bits above.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;
// Virtual-key codes beyond letters ('A'..'Z') and digits ('0'..'9'), which are their ASCII codes.
constexpr uint16_t vkBack = 0x08, vkTab = 0x09, vkReturn = 0x0D, vkEscape = 0x1B, vkSpace = 0x20,
                   vkInsert = 0x2D, vkDelete = 0x2E, vkF1 = 0x70, vkF12 = 0x7B;

constexpr TShortCut ShortCut(uint16_t key, TShortCut modifiers) {
    return static_cast<TShortCut>((key & 0xFF) | modifiers);
}
// The key sequence Qt shows and listens to; empty for scNone or a key it does not know.
QKeySequence ShortCutToKeySequence(TShortCut shortCut);
// A caption without its access-key marks: "E&xit" is "Exit", "&&" a literal "&".
std::string StripHotKey(const std::string& caption);

class TMenuItem : public TComponent {
public:
    TMenuItem();
    // Takes itself out of its parent item and frees its own submenu; items still in it lose
    // their parent.
    ~TMenuItem() override;

    std::string ClassName() const override { return "TMenuItem"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    bool IsLine() const { return FCaption == "-"; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut shortCut);
    // A second key that chooses the item as well (not shown in the menu); scNone for none.
    TShortCut SecondaryShortCut() const { return FSecondaryShortCut; }
    void SetSecondaryShortCut(TShortCut shortCut);

    // Appends item (not owned: items are owned by their form) to this item's submenu.
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return FParent; }

    // What choosing the item does: OnClick, when the item is enabled. Choosing it in the menu
    // (or by its shortcut) calls this through the application's error display.
    virtual void Click();
    TNotifyEvent OnClick;

    // The Qt action standing for the item in menus; never null while the item lives.
    QAction* Action() const { return FAction.get(); }
    // The submenu of the item's children; null until the first child is added.
    QMenu* SubMenu() const { return FSubMenu.get(); }

private:
    friend class TMainMenu;
    void UpdateLines();  // shows the lines of this item's submenu that are not redundant
    void ChildrenChanged();
    void ApplyCaption();
    void ApplyShortCuts();

    std::string FCaption;
    bool FEnabled = true;
    bool FVisible = true;
    TShortCut FShortCut = scNone;
    TShortCut FSecondaryShortCut = scNone;
    TMenuItem* FParent = nullptr;
    TMainMenu* FMainMenu = nullptr;  // set on the root item of a main menu
    std::vector<TMenuItem*> FItems;
    // Kept without a Qt parent: the item decides when they go. The submenu goes first.
    std::unique_ptr<QAction> FAction;
    std::unique_ptr<QMenu> FSubMenu;
};

// The menu bar of a form: the items of Items() become its top-level menus.
class TMainMenu : public TComponent {
public:
    TMainMenu();
    ~TMainMenu() override;

    std::string ClassName() const override { return "TMainMenu"; }

    TMenuItem& Items() { return *FItems; }
    // Shows the top-level items in bar (null detaches).
    void AttachTo(QMenuBar* bar);

private:
    friend class TMenuItem;
    void Rebuild();

    std::unique_ptr<TMenuItem> FItems;
    QPointer<QMenuBar> FBar;
};
