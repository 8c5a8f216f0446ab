/*
 * Tests the about box against a fake machine whose version, memory, number format, registry and
 * program starts come from TMachine's host sources. Every test installs those sources with
 * TScopedHostSources before it makes the box, so the captions, browser lookup and launches all use
 * them. TScriptedModalService records message boxes instead of showing them, and WhenModal runs a
 * callback once a modal window is up. Launches are recorded, not made, so the tests can compare
 * command lines and count how many message boxes appeared.
 */
#include "about/About.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/system/HostInfo.h"
#include "platform/system/Registry.h"
#include "platform/system/RegistryMap.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/Button.h"
#include "platform/ui/DialogTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScriptedModalService.h"
#include "platform/ui/ShadowLabel.h"

#include <QFontMetrics>
#include <QPointer>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

// Gives the tests a static way to call the box's ReadDefaultValue, so the ReadDefaultValue test
// can check the result and the value for each key.
class TAboutBoxInspector {
public:
    static int32_t ReadDefaultValue(TAboutBox& box, HKEY root, const std::string& key,
                                    std::string& value) {
        return box.ReadDefaultValue(root, key, value);
    }
};

namespace {

using TArguments = std::vector<std::string>;

// The URL label's caption, and the argument each browser case expects in place of the placeholder.
const char* const WebAddress = "https://velcor.example.org";
// The file type that the ".htm" default value names; the browser command is stored under this
// name.
const char* const BrowserId = "browse.desktop";

// A machine with a known version, memory and registry, whose program starts are recorded
// instead of made.
class TMachine {
public:
    TRegistryMap Registry;
    std::vector<TArguments> Started;
    int StartError = 0;  // what starting a program gives: 0 started, else the error number
    // Counts calls to the VersionRecord source, so a test can show that each ShowAboutBox reads
    // the system facts again.
    int VersionQueries = 0;

    // The desktop's web browser opens pages with this command line.
    void SetBrowserCommand(const std::string& command) {
        // The box finds the browser in two steps: the ".htm" default value gives BrowserId, then
        // the default value of BrowserId\shell\open\command gives the command line.
        Registry.SetString(HKEY_CLASSES_ROOT, ".htm", "", BrowserId);
        Registry.SetString(HKEY_CLASSES_ROOT, std::string(BrowserId) + "\\shell\\open\\command",
                           "", command);
    }

    // The lambdas capture this, so the machine must outlive every use of the sources; each test
    // declares the machine before the scope that installs them. The captions in LayoutAndTexts
    // follow from these values. Version 5.1 with build 2600 and "Service Pack 2" becomes "Windows
    // XP Service Pack 2" and "5.1 (2600.Service Pack 2)". The memory is 256 << 20 = 268435456
    // bytes, which is 262144 KB and shows as "262,144 KB" with the "," separator.
    THostSources Sources() {
        THostSources sources = DefaultHostSources();
        sources.VersionRecord = [this] {
            ++VersionQueries;
            return std::optional<TVersionRecord>(
                TVersionRecord{VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 2"});
        };
        sources.TotalPhysicalMemory = [] { return std::optional<uint64_t>(256ull << 20); };
        sources.ThousandSeparator = [] { return std::string(","); };
        sources.Registry = Registry.Lookup();
        // Each start is recorded and answered with StartError, so a test can make launching
        // succeed or fail without running anything.
        sources.StartProgram = [this](const TArguments& argv) {
            Started.push_back(argv);
            return StartError;
        };
        return sources;
    }
};

// URLClick: the browser's command line with the address in place of its placeholder.
struct TCommandCase {
    // The test's name suffix, taken by the naming lambda.
    const char* Name;
    // Stored as the default value of the open command.
    const char* Command;
    // The exact argument list the box must start.
    TArguments Started;
};

// Runs the test once for each TCommandCase listed below.
class BrowserCommand : public ::testing::TestWithParam<TCommandCase> {};

// Click() fires the label's click handler without showing the box. Exactly one start and no
// message box are expected, so a successful launch is silent.
TEST_P(BrowserCommand, AddressReplacesThePlaceholderAndWhatFollowsIt) {
    TMachine machine;
    machine.SetBrowserCommand(GetParam().Command);
    TScopedHostSources host(machine.Sources());
    TScriptedModalService modal;
    TAboutBox box;
    box.URL->Click();
    ASSERT_EQ(machine.Started.size(), 1u);
    EXPECT_EQ(machine.Started[0], GetParam().Started);
    EXPECT_TRUE(modal.Boxes().empty());
}

// Across these cases, a quoted program path becomes a single argument without its quotes. The
// placeholder and everything after it give way to the address. With no placeholder, the address is
// appended after the existing arguments.
INSTANTIATE_TEST_SUITE_P(
    AboutBox, BrowserCommand,
    ::testing::Values(
        TCommandCase{"QuotedPlaceholder", "\"/opt/web browser/browse\" --new-window \"%1\" --fresh",
                     {"/opt/web browser/browse", "--new-window", WebAddress}},
        TCommandCase{"BarePlaceholder", "/usr/bin/browse %1 --private",
                     {"/usr/bin/browse", WebAddress}},
        TCommandCase{"NoPlaceholder", "/usr/bin/browse --kiosk",
                     {"/usr/bin/browse", "--kiosk", WebAddress}},
        // The option stays, and the address follows it after two blanks.
        TCommandCase{"OptionBeforePlaceholder", "/usr/bin/browse -url %1",
                     {"/usr/bin/browse", "-url", WebAddress}},
        // The quoted placeholder is looked for first, wherever it stands.
        TCommandCase{"QuotedBeforeBare", "/usr/bin/browse %1x \"%1\"",
                     {"/usr/bin/browse", "%1x", WebAddress}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Both the missing ".htm" key and a missing command are silent: nothing is started and no message
// box appears.
TEST(AboutBox, WithoutABrowserAssociationTheWebAddressDoesNothing) {
    for (const bool withHtm : {false, true}) {
        TMachine machine;
        // With the ".htm" key but no command for it, the second lookup fails instead.
        if (withHtm)
            machine.Registry.SetString(HKEY_CLASSES_ROOT, ".htm", "", BrowserId);
        TScopedHostSources host(machine.Sources());
        TScriptedModalService modal;
        TAboutBox box;
        box.URL->Click();
        EXPECT_TRUE(machine.Started.empty()) << withHtm;
        EXPECT_TRUE(modal.Boxes().empty()) << withHtm;
    }
}

// A default value of 259 characters comes back whole, but one of 260 gives ERROR_SUCCESS with an
// empty value. A key holding only a named value also gives an empty default. A missing key returns
// ERROR_FILE_NOT_FOUND and leaves the caller's string unchanged.
TEST(AboutBox, ReadDefaultValue) {
    TMachine machine;
    machine.Registry.SetString(HKEY_CLASSES_ROOT, "fits", "", std::string(259, 'f'));
    machine.Registry.SetString(HKEY_CLASSES_ROOT, "long", "", std::string(260, 'l'));
    machine.Registry.SetString(HKEY_CLASSES_ROOT, "named", "other", "not the default");
    TScopedHostSources host(machine.Sources());
    TAboutBox box;
    struct TCase {
        const char* Key;
        int32_t Result;
        std::string Value;
    };
    for (const TCase& c : {TCase{"fits", ERROR_SUCCESS, std::string(259, 'f')},
                           TCase{"long", ERROR_SUCCESS, ""},
                           TCase{"named", ERROR_SUCCESS, ""},
                           TCase{"missing", ERROR_FILE_NOT_FOUND, "as it was"}}) {
        // The sentinel shows whether the call wrote to value at all.
        std::string value = "as it was";
        EXPECT_EQ(TAboutBoxInspector::ReadDefaultValue(box, HKEY_CLASSES_ROOT, c.Key, value),
                  c.Result)
            << c.Key;
        EXPECT_EQ(value, c.Value) << c.Key;
    }
}

// A browser that cannot be started is reported through the standard error display, and the
// box goes on: the address can be clicked again, and OK still closes it.
TEST(AboutBox, FailedBrowserLaunchIsShownAndTheBoxStaysUsable) {
    TMachine machine;
    machine.SetBrowserCommand("/nowhere/browse \"%1\"");
    // ENOENT from the recorded start makes every browser launch fail.
    machine.StartError = ENOENT;
    TScopedHostSources host(machine.Sources());
    TScriptedModalService modal;
    TAboutBox box;
    bool openAfterErrors = false;
    // Both clicks happen while the box is modal. After two failures the box must still be the
    // visible, active modal window. Return then ends it through the default OK button.
    WhenModal([&](QWidget& window) {
        // A real mouse click at (3, 3) inside the label reaches the same handler that a user's
        // click does.
        QTest::mouseClick(box.URL->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(box.URL->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
        openAfterErrors = window.isVisible() && QApplication::activeModalWidget() == &window;
        QTest::keyClick(&window, Qt::Key_Return);
    });
    EXPECT_EQ(box.ShowModal(), mrOk);
    EXPECT_TRUE(openAfterErrors);
    // Each click tries the launch again, and each failure adds its own error box.
    EXPECT_EQ(machine.Started.size(), 2u);
    const auto boxes = modal.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const TMessageBoxRequest& shown : boxes) {
        EXPECT_EQ(shown.Text, "Couldn't launch default browser");
        EXPECT_EQ(shown.Type, mtError);
        EXPECT_EQ(shown.Buttons, TMsgDlgButtons{mbOK});
    }
}

// The e-mail label always hands a mailto: address to xdg-open. A failed start (ENOENT) shows
// nothing, unlike a failed browser launch.
TEST(AboutBox, EmailAddressGoesToTheOpenerAndFailuresAreNotShown) {
    for (const int startError : {0, ENOENT}) {
        TMachine machine;
        machine.StartError = startError;
        TScopedHostSources host(machine.Sources());
        TScriptedModalService modal;
        TAboutBox box;
        // The box is shown so that the click goes through its widget.
        box.Show();
        QTest::mouseClick(box.EMAIL->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_EQ(machine.Started.size(), 1u);
        EXPECT_EQ(machine.Started[0], (TArguments{"xdg-open", "mailto:support@velcor.example.org"}));
        EXPECT_TRUE(modal.Boxes().empty());
        // Closed on each pass, so every box goes away before the next machine is made.
        box.Close();
    }
}

// The box as designed: every component's place, size, text and look.
TEST(AboutBox, LayoutAndTexts) {
    TMachine machine;
    TScopedHostSources host(machine.Sources());
    TAboutBox box;
    EXPECT_EQ(box.Name(), "AboutBox");
    EXPECT_EQ(box.Caption(), "About");
    EXPECT_EQ(box.ClientWidth(), 342);
    EXPECT_EQ(box.ClientHeight(), 271);
    EXPECT_EQ(box.BorderStyle(), bsDialog);
    EXPECT_EQ(box.Position(), poScreenCenter);
    EXPECT_EQ(box.Color(), clBtnFace);

    // One row per label: the pointer, its component name, where it stands and what it says.
    struct TLabelCase {
        TLabel* Label;
        const char* Name;
        int Left, Top;
        const char* Caption;
    };
    const TLabelCase labels[] = {
        {box.Company, "Company", 82, 43, "Velcor Software"},
        {box.ProductName2, "ProductName2", 84, 58, "Velcor"},
        {box.Version, "Version", 82, 91, "Version 1.0"},
        {box.Notice, "Notice", 82, 110, "Freeware. Use it, share it."},
        {box.URL, "URL", 82, 133, WebAddress},
        {box.EMAIL, "EMAIL", 82, 158, "support@velcor.example.org"},
        {box.OS, "OS", 82, 191, "Windows XP Service Pack 2"},
        {box.OS2, "OS2", 82, 207, "5.1 (2600.Service Pack 2)"},
        {box.Label3, "Label3", 82, 224, "Memory Available to Windows:"},
    };
    for (const TLabelCase& c : labels) {
        ASSERT_NE(c.Label, nullptr) << c.Name;
        // FindComponent by name must return the same object as the field.
        EXPECT_EQ(box.FindComponent(c.Name), c.Label) << c.Name;
        EXPECT_EQ(c.Label->Caption(), c.Caption) << c.Name;
        EXPECT_EQ(c.Label->Left(), c.Left) << c.Name;
        EXPECT_EQ(c.Label->Top(), c.Top) << c.Name;
        // Sized to the text (the shadowed label with room for its shadow).
        const QFontMetrics metrics(c.Label->EffectiveFont());
        // Only ProductName2 has a shadow; its size of 3 (checked below) is added to both the width
        // and the height.
        const int shadow = c.Label == box.ProductName2 ? 3 : 0;
        EXPECT_EQ(c.Label->Width(), metrics.horizontalAdvance(c.Caption) + shadow) << c.Name;
        EXPECT_EQ(c.Label->Height(), metrics.height() + shadow) << c.Name;
    }
    // The memory: right-aligned, its right edge at 329.
    EXPECT_EQ(box.PhysMem->Caption(), "262,144 KB");
    EXPECT_EQ(box.PhysMem->Alignment(), taRightJustify);
    // Right-justified, so its left edge is 329 minus the text's width and moves with the caption.
    EXPECT_EQ(box.PhysMem->Left() + box.PhysMem->Width(), 329);
    EXPECT_EQ(box.PhysMem->Top(), 224);
    // No font of its own, so PhysMem and Label3 keep the form's font.
    EXPECT_FALSE(box.PhysMem->Font().has_value());
    EXPECT_FALSE(box.Label3->Font().has_value());

    // Fonts: face, character height, colour, style.
    auto expectFont = [](TLabel* label, const char* name, int height, TColor color,
                         TFontStyles style) {
        // The callers pass the positive character height; the stored Height must be its negative,
        // as in -13 for Company.
        ASSERT_TRUE(label->Font().has_value()) << label->Name();
        EXPECT_EQ(label->Font()->Name, name) << label->Name();
        EXPECT_EQ(label->Font()->Height, -height) << label->Name();
        EXPECT_EQ(label->Font()->Color, color) << label->Name();
        EXPECT_EQ(label->Font()->Style, style) << label->Name();
    };
    expectFont(box.Company, "MS Sans Serif", 13, clBlack, 0);
    expectFont(box.ProductName2, "Courier New", 29, clBlack, fsBold);
    expectFont(box.Version, "MS Sans Serif", 11, clBlack, 0);
    expectFont(box.Notice, "MS Sans Serif", 11, clBlack, 0);
    expectFont(box.URL, "MS Sans Serif", 11, clNavy, fsUnderline);
    expectFont(box.EMAIL, "MS Sans Serif", 11, clNavy, fsUnderline);
    expectFont(box.OS, "Tahoma", 11, clPurple, 0);
    expectFont(box.OS2, "Tahoma", 11, clPurple, 0);
    EXPECT_EQ(box.URL->Cursor(), crHandPoint);
    EXPECT_EQ(box.EMAIL->Cursor(), crHandPoint);
    EXPECT_EQ(box.ProductName2->ShadowSize(), 3);
    EXPECT_EQ(box.ProductName2->ShadowPos(), spRightBottom);
    EXPECT_EQ(box.ProductName2->ShadowColor(), clBtnHighlight);
    EXPECT_TRUE(box.ProductName2->Transparent());

    // The pictures, carried inside the program.
    EXPECT_EQ(QRect(box.Image1->Left(), box.Image1->Top(), box.Image1->Width(), box.Image1->Height()),
              QRect(16, 32, 48, 48));
    EXPECT_EQ(box.Image1->Picture().Width(), 48);
    EXPECT_EQ(box.Image1->Picture().Height(), 48);
    EXPECT_TRUE(box.Image1->Center() && box.Image1->Transparent() && box.Image1->AutoSize());
    EXPECT_EQ(QRect(box.ProgramIcon->Left(), box.ProgramIcon->Top(), box.ProgramIcon->Width(),
                    box.ProgramIcon->Height()),
              QRect(176, 4, 161, 57));
    // The 163 × 62 picture is larger than its 161 × 57 control and is drawn scaled. 57 / 62 of 163
    // is about 149.9, giving a 149-pixel-wide destination. That leaves (161 − 149) / 2 = 6 pixels
    // on each side, which matches DestRect.
    EXPECT_EQ(box.ProgramIcon->Picture().Width(), 163);
    EXPECT_EQ(box.ProgramIcon->Picture().Height(), 62);
    EXPECT_EQ(box.ProgramIcon->DestRect(), QRect(6, 0, 149, 57));
    for (TImage* image : {box.Image1, box.ProgramIcon}) {
        // Both pictures must be bitmaps stored at 24 bits a pixel.
        auto* bitmap = dynamic_cast<TBitmap*>(image->Picture().Graphic());
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
    }

    EXPECT_EQ(QRect(box.Bevel1->Left(), box.Bevel1->Top(), box.Bevel1->Width(), box.Bevel1->Height()),
              QRect(82, 182, 251, 2));
    EXPECT_EQ(box.Bevel1->Style(), bsLowered);
    EXPECT_EQ(QRect(box.OKButton->Left(), box.OKButton->Top(), box.OKButton->Width(),
                    box.OKButton->Height()),
              QRect(256, 239, 75, 25));
    EXPECT_EQ(box.OKButton->Caption(), "OK");
    // Because OK is both Default and Cancel, Return and Esc each end the box with mrOk.
    EXPECT_TRUE(box.OKButton->Default());
    EXPECT_TRUE(box.OKButton->Cancel());
    EXPECT_EQ(box.OKButton->ModalResult(), mrOk);
    EXPECT_EQ(box.FindComponent("SystemInfo1"), box.SystemInfo1);
}

// What the screen shows: the pictures' fuchsia backgrounds are left out everywhere, and the
// pictures themselves are there.
TEST(AboutBox, PicturesAreDrawnTransparent) {
    TMachine machine;
    TScopedHostSources host(machine.Sources());
    TAboutBox box;
    // The client area as drawn; no fuchsia pixel may remain anywhere in it.
    const QImage pixels = ClientPixels(box);
    int fuchsia = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            fuchsia += ColorAt(pixels, x, y) == clFuchsia;
    EXPECT_EQ(fuchsia, 0);
    const TColor face = ColorToRGB(clBtnFace);
    // Image1 spans 16..63 by 32..79, so (40, 56) is inside the icon's drawing and (16, 32) is its
    // transparent corner.
    EXPECT_EQ(ColorAt(pixels, 16, 32), face);              // the icon's corner
    EXPECT_NE(ColorAt(pixels, 16 + 24, 32 + 24), face);    // its middle
    // The logo's destination starts 6 pixels into ProgramIcon, at x = 182, so x = 178 shows the
    // face colour and x = 256 shows the logo.
    EXPECT_EQ(ColorAt(pixels, 176 + 2, 4 + 28), face);     // left of the centred logo
    EXPECT_NE(ColorAt(pixels, 176 + 80, 4 + 28), face);    // the logo
    box.Close();
}

TEST(AboutBox, EmptySystemInformationLeavesTheOSLabelsEmpty) {
    TMachine machine;
    THostSources sources = machine.Sources();
    // An empty version record leaves both OS captions as empty strings rather than causing a
    // failure.
    sources.VersionRecord = [] { return std::optional<TVersionRecord>(); };
    TScopedHostSources host(sources);
    TAboutBox box;
    EXPECT_EQ(box.OS->Caption(), "");
    EXPECT_EQ(box.OS2->Caption(), "");
}

// ShowAboutBox, as the main window's About command calls it: Enter, Esc and the close box end
// it, the box is gone afterwards, and every opening collects the facts anew.
TEST(AboutBox, ShowAboutBoxEndsWithEnterEscOrTheCloseBoxAndFreesTheBox) {
    TMachine machine;
    TScopedHostSources host(machine.Sources());
    // The three ways a user can end the modal box.
    const std::vector<std::function<void(QWidget&)>> endings = {
        [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Return); },
        [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); },
        [](QWidget& window) { window.close(); },
    };
    for (const auto& end : endings) {
        const int queriesBefore = machine.VersionQueries;
        bool wasShown = false;
        QPointer<QWidget> shown;
        WhenModal([&](QWidget& window) {
            wasShown = true;
            shown = &window;
            EXPECT_EQ(window.windowTitle(), "About");
            end(window);
        });
        ShowAboutBox();
        EXPECT_TRUE(wasShown);
        // QPointer is cleared when the window is deleted, so an empty pointer after ShowAboutBox
        // returns shows that the box was freed.
        EXPECT_TRUE(shown.isNull());  // freed
        EXPECT_GT(machine.VersionQueries, queriesBefore);
    }
}

// The making of the box fails when the registration cannot be read; the error reaches the
// command's error display and no window is left behind.
TEST(AboutBox, FailureWhileMakingTheBoxLeavesNothingBehind) {
    TMachine machine;
    // A REG_DWORD stored under RegisteredOrganization makes reading the registration fail while
    // the box is made. The explicit length of 4 keeps the embedded zero bytes.
    machine.Registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                              "RegisteredOrganization", {REG_DWORD, std::string("\1\0\0\0", 4)});
    TScopedHostSources host(machine.Sources());
    TScriptedModalService modal;
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    // Called directly, the failure escapes ShowAboutBox as ERegistryException.
    EXPECT_THROW(ShowAboutBox(), ERegistryException);
    // Run as a command handler, the same failure is shown once as an error box. The window count
    // then matches the count taken before, so no half-made box is left.
    Application->RunHandler([] { ShowAboutBox(); });
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    ASSERT_EQ(modal.Boxes().size(), 1u);
    EXPECT_EQ(modal.Boxes()[0].Type, mtError);
}

}  // namespace
