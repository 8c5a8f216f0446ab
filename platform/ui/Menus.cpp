/*
 * Maps shortcut codes to Qt key sequences and keeps a tree of menu items in step with Qt actions
 * and menus. Each item owns one QAction. Once it has a child it also owns a QMenu holding its
 * children's actions, while its child list holds unowned pointers. Changes to children or line
 * status rerun the parent's UpdateLines, which chooses the separators to show. On the root of a
 * TMainMenu they also rebuild the attached menu bar.
 */
#include "platform/ui/Menus.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"

#include <QMenuBar>

#include <algorithm>

namespace {

// Returns 0 for any key it cannot map, lower-case letters included, so ShortCutToKeySequence
// returns an empty sequence. F-keys count from vkF1: vkF1 + 2 gives Key_F1 + 2, which is F3.
int QtKey(uint16_t key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return key;  // Qt's key codes for letters and digits are their ASCII codes as well
    if (key >= vkF1 && key <= vkF12)
        return Qt::Key_F1 + (key - vkF1);
    switch (key) {
    case vkBack: return Qt::Key_Backspace;
    case vkTab: return Qt::Key_Tab;
    case vkReturn: return Qt::Key_Return;
    case vkEscape: return Qt::Key_Escape;
    case vkSpace: return Qt::Key_Space;
    case vkInsert: return Qt::Key_Insert;
    case vkDelete: return Qt::Key_Delete;
    default: return 0;
    }
}

// Menu texts mark the access key with "&"; a literal ampersand is "&&" in both worlds.
QString MenuText(const std::string& caption) { return QString::fromStdString(caption); }

}  // namespace

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
    // Only the low byte is the key and the modifier bits sit above it, so ShortCut('S', scCtrl)
    // gives key 'S' with Ctrl, which is Ctrl+S.
    const int key = QtKey(shortCut & 0xFF);
    if (key == 0)
        return {};
    int modifiers = 0;
    if (shortCut & scShift)
        modifiers |= Qt::SHIFT;
    if (shortCut & scCtrl)
        modifiers |= Qt::CTRL;
    if (shortCut & scAlt)
        modifiers |= Qt::ALT;
    return QKeySequence(modifiers | key);
}

std::string StripHotKey(const std::string& caption) {
    std::string stripped;
    for (size_t i = 0; i < caption.size(); ++i) {
        // An '&' skips to the next character and keeps that one. "A&&B" gives "A&B", and a final
        // '&' stays because no character follows it.
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        stripped += caption[i];
    }
    return stripped;
}

// ---- TMenuItem ----

TMenuItem::TMenuItem() : FAction(std::make_unique<QAction>()) {
    // Choosing the item in a menu or by its shortcut runs Click inside Application->RunHandler;
    // with no Application nothing runs.
    QObject::connect(FAction.get(), &QAction::triggered, [this] {
        if (Application != nullptr)
            Application->RunHandler([this] { Click(); });
    });
}

TMenuItem::~TMenuItem() {
    // Leaving the parent first takes the action out of the parent's submenu and updates its lines.
    // Children are orphaned, not freed.
    if (FParent != nullptr)
        FParent->Remove(this);
    for (TMenuItem* child : FItems)
        child->FParent = nullptr;
    FItems.clear();
    FAction->setMenu<QMenu*>(nullptr);
    FSubMenu.reset();
}

void TMenuItem::SetCaption(const std::string& caption) {
    const bool wasLine = IsLine();
    FCaption = caption;
    ApplyCaption();
    // A caption turning into or out of "-" changes which neighbouring lines the parent may show.
    if (wasLine != IsLine() && FParent != nullptr)
        FParent->UpdateLines();
}

void TMenuItem::ApplyCaption() {
    FAction->setSeparator(IsLine());
    FAction->setText(IsLine() ? QString() : MenuText(FCaption));
    if (FSubMenu)
        FSubMenu->setTitle(FAction->text());
}

void TMenuItem::SetEnabled(bool enabled) {
    FEnabled = enabled;
    FAction->setEnabled(enabled);
}

void TMenuItem::SetVisible(bool visible) {
    FVisible = visible;
    // Inside a submenu the parent's UpdateLines sets this action's visibility. A shown or hidden
    // item can reveal or hide the lines around it.
    if (FParent != nullptr)
        FParent->UpdateLines();
    else
        FAction->setVisible(visible);
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    FShortCut = shortCut;
    ApplyShortCuts();
}

void TMenuItem::SetSecondaryShortCut(TShortCut shortCut) {
    FSecondaryShortCut = shortCut;
    ApplyShortCuts();
}

void TMenuItem::ApplyShortCuts() {
    // The first key of the list is the one the menu shows.
    QList<QKeySequence> keys;
    for (const TShortCut shortCut : {FShortCut, FSecondaryShortCut})
        if (const QKeySequence key = ShortCutToKeySequence(shortCut); !key.isEmpty())
            keys.append(key);
    FAction->setShortcuts(keys);
}

void TMenuItem::Add(TMenuItem* item) {
    if (item == nullptr || item == this)
        return;
    // Moving an item takes it out of its old parent first, so it belongs to one submenu at a time.
    if (item->FParent != nullptr)
        item->FParent->Remove(item);
    if (!FSubMenu) {
        FSubMenu = std::make_unique<QMenu>();
        FSubMenu->setTitle(FAction->text());
        // Redundant lines are hidden here already; Qt may collapse them on its own as well.
        FSubMenu->setSeparatorsCollapsible(true);
        FAction->setMenu(FSubMenu.get());
    }
    item->FParent = this;
    FItems.push_back(item);
    FSubMenu->addAction(item->Action());
    ChildrenChanged();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto found = std::find(FItems.begin(), FItems.end(), item);
    if (found == FItems.end())
        return;
    FItems.erase(found);
    item->FParent = nullptr;
    if (FSubMenu)
        FSubMenu->removeAction(item->Action());
    ChildrenChanged();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)];
}

void TMenuItem::Click() {
    if (FEnabled && OnClick)
        OnClick(this);
}

void TMenuItem::ChildrenChanged() {
    UpdateLines();
    if (FMainMenu != nullptr)
        FMainMenu->Rebuild();
}

void TMenuItem::UpdateLines() {
    // A line shows only between two shown commands: not first, not last, not after a line.
    std::vector<bool> shown(FItems.size(), false);
    bool afterCommand = false;
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TMenuItem* item = FItems[i];
        if (!item->FVisible)
            continue;
        // Hidden items are skipped without resetting afterCommand. A line after a hidden command
        // therefore still counts as following the last shown command.
        shown[i] = !item->IsLine() || afterCommand;
        afterCommand = !item->IsLine();
    }
    // The backward pass hides trailing lines. Take [line, A, line, line, B, line]: the first pass
    // leaves A, the first middle line, B and the last line. This pass drops the last one, giving
    // A, line, B.
    for (size_t i = FItems.size(); i-- > 0;) {
        if (!shown[i])
            continue;
        if (!FItems[i]->IsLine())
            break;
        shown[i] = false;
    }
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FAction->setVisible(shown[i]);
}

// ---- TMainMenu ----

TMainMenu::TMainMenu() : FItems(std::make_unique<TMenuItem>()) { FItems->FMainMenu = this; }

TMainMenu::~TMainMenu() {
    AttachTo(nullptr);
    FItems->FMainMenu = nullptr;
}

void TMainMenu::AttachTo(QMenuBar* bar) {
    // A different bar replaces the old one, which is emptied first. A bar that has been deleted
    // reads as null through QPointer.
    if (FBar && FBar != bar)
        FBar->clear();
    FBar = bar;
    Rebuild();
}

void TMainMenu::Rebuild() {
    if (!FBar)
        return;
    // Refills the bar from scratch with the top-level actions in item order.
    FBar->clear();
    for (int i = 0; i < FItems->Count(); ++i)
        FBar->addAction(FItems->Items(i)->Action());
}
