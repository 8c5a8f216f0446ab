/*
 * Tests the menu wrappers: which separator lines are shown next to visible commands, converting
 * shortcuts to Qt key sequences, disabled items ignoring clicks, the main menu feeding the form's
 * menu bar, and freeing linked items in either order. TMenuFixture builds a submenu from captions
 * and summarises its visible Qt actions as a string.
 */
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

#include <QMenuBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a menu from captions ("-" is a line) and reports which entries Qt would show.
struct TMenuFixture {
    TComponent Owner;
    TMenuItem* Root = CreateComponent<TMenuItem>(Owner, "File1");
    std::vector<TMenuItem*> Items;

    explicit TMenuFixture(const std::vector<std::string>& captions) {
        Root->SetCaption("File");
        for (const std::string& caption : captions) {
            auto* item = CreateComponent<TMenuItem>(Owner, "");
            item->SetCaption(caption);
            Root->Add(item);
            Items.push_back(item);
        }
    }
    // One character for each visible action: '-' for a separator, otherwise the first character of
    // its text.
    std::string Shown() const {
        std::string shown;
        for (QAction* action : Root->SubMenu()->actions())
            if (action->isVisible())
                shown += action->isSeparator() ? "-" : action->text().toStdString().substr(0, 1);
        return shown;
    }
};

struct TLineCase {
    const char* Name;
    std::vector<std::string> Captions;
    const char* Shown;  // first letters of the shown commands, "-" for a shown line
};

class MenuLines : public ::testing::TestWithParam<TLineCase> {};

// Lines at the start or end, and runs of adjacent lines, are hidden so that no two lines show
// together.
TEST_P(MenuLines, RedundantLinesAreNotShown) {
    TMenuFixture fixture(GetParam().Captions);
    EXPECT_EQ(fixture.Shown(), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuLines,
    ::testing::Values(
        TLineCase{"TwoAdjacentLinesShowAsOne", {"Load", "Save as...", "-", "-", "Exit"}, "LS-E"},
        TLineCase{"ThreeAdjacentLines", {"Load", "-", "-", "-", "Exit"}, "L-E"},
        TLineCase{"LineFirst", {"-", "Load", "Exit"}, "LE"},
        TLineCase{"LinesLast", {"Load", "-", "-"}, "L"},
        TLineCase{"SeparateLines", {"A", "-", "B", "-", "C"}, "A-B-C"}),
    [](const auto& info) { return info.param.Name; });

// Hiding the only command between two lines hides one of the lines too; showing it again brings
// both back.
TEST(Menus, HidingTheCommandBetweenTwoLinesLeavesOneLine) {
    TMenuFixture fixture({"Load", "-", "Save as...", "-", "Exit"});
    fixture.Items[2]->SetVisible(false);
    EXPECT_EQ(fixture.Shown(), "L-E");
    fixture.Items[2]->SetVisible(true);
    EXPECT_EQ(fixture.Shown(), "L-S-E");
}

TEST(Menus, AltXIsShortcut32856) {
    constexpr TShortCut altX = ShortCut('X', scAlt);
    EXPECT_EQ(altX, 32856);
    EXPECT_EQ(ShortCutToKeySequence(altX), QKeySequence(Qt::ALT | Qt::Key_X));
    // vkF1 + 2 is F3, and the modifiers map to Ctrl and Shift.
    EXPECT_EQ(ShortCutToKeySequence(ShortCut(vkF1 + 2, scCtrl | scShift)),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3));
    // scNone gives an empty key sequence.
    EXPECT_TRUE(ShortCutToKeySequence(scNone).isEmpty());

    TMenuFixture fixture({"Exit"});
    fixture.Items[0]->SetShortCut(altX);
    EXPECT_EQ(fixture.Items[0]->Action()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
}

// Neither Click() nor triggering the Qt action runs OnClick while the item is disabled, and the
// action itself reports disabled.
TEST(Menus, DisabledItemIgnoresClicks) {
    TMenuFixture fixture({"Save as..."});
    TMenuItem* save = fixture.Items[0];
    int clicks = 0;
    save->OnClick = [&](TPersistent* sender) {
        EXPECT_EQ(sender, save);
        ++clicks;
    };
    save->SetEnabled(false);
    save->Click();
    save->Action()->trigger();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(save->Action()->isEnabled());
    save->SetEnabled(true);
    save->Action()->trigger();
    EXPECT_EQ(clicks, 1);
}

TEST(Menus, MainMenuShowsItsTopLevelItemsInTheFormsMenuBar) {
    TForm form;
    auto* menu = CreateComponent<TMainMenu>(form, "MainMenu1");
    auto* file = CreateComponent<TMenuItem>(form, "File1");
    auto* about = CreateComponent<TMenuItem>(form, "About");
    file->SetCaption("File");
    about->SetCaption("About");
    menu->Items().Add(file);
    form.SetMenu(menu);
    // Added after SetMenu, the item must still appear in the bar.
    menu->Items().Add(about);  // added later: the bar follows
    QList<QAction*> shown = form.Window()->menuBar()->actions();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->text(), "File");
    EXPECT_EQ(shown[1]->text(), "About");
}

TEST(Menus, ItemsFreedInAnyOrderLeaveNoDanglingLinks) {
    TComponent owner;
    auto* file = CreateComponent<TMenuItem>(owner, "File1");
    auto* load = CreateComponent<TMenuItem>(owner, "Load1");
    file->Add(load);
    // Freeing the parent first detaches the child, leaving its Parent null.
    owner.RemoveComponent(file).reset();  // the parent goes first
    EXPECT_EQ(load->Parent(), nullptr);
    auto* exit = CreateComponent<TMenuItem>(owner, "Exit1");
    load->Add(exit);
    // Freeing the child first removes it from the parent's item count.
    owner.RemoveComponent(exit).reset();  // the child goes first
    EXPECT_EQ(load->Count(), 0);
}

}  // namespace
