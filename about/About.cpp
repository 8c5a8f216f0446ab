/*
 * Builds the about box in code and fills it with facts about the machine. CreateComponents places
 * each image, label, bevel and button on the form and makes the system-information component. The
 * constructor then attaches FormCreate to OnCreate and fires it, and FormCreate copies the
 * platform, version and memory texts into their labels. The two link labels send clicks to
 * URLClick and EMAILClick. URLClick finds the registered command for web pages through
 * ReadDefaultValue and runs it with the address, while EMAILClick hands a mailto address to the
 * shell. ShowAboutBox owns one box for the length of a single modal showing.
 */
#include "about/About.h"

#include "about/PhysicalMemory.h"
#include "about/images/Image1.h"
#include "about/images/ProgramIcon.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/system/HostInfo.h"
#include "platform/system/Launch.h"
#include "platform/system/Registry.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ShadowLabel.h"

#include <cstring>
#include <memory>

namespace {

// The labels show these texts, and the link handlers later read them back from the labels'
// captions, not from here.
const char* const MakerName = "Velcor Software";
const char* const NoticeText = "Freeware. Use it, share it.";
const char* const WebAddress = "https://velcor.example.org";
const char* const MailAddress = "support@velcor.example.org";

// URLClick raises this when the launch call returns an error code.
[[noreturn]] void RaiseBrowserNotLaunched() { throw Exception("Couldn't launch default browser"); }

// Copies the embedded bitmap bytes into a memory stream and rewinds it to position 0 before
// loading, because loading reads from the current position and would otherwise start at the end.
std::unique_ptr<TBitmap> EmbeddedBitmap(const unsigned char* data, size_t size) {
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromStream(stream);
    return bitmap;
}

// Takes a positive pixel height and stores it negated, which in the usual font convention asks for
// that character height rather than a cell height. The style defaults to plain.
TFont MakeFont(const char* name, int height, TColor color, TFontStyles style = 0) {
    TFont font;
    font.Name = name;
    font.Height = -height;
    font.Color = color;
    font.Style = style;
    return font;
}

}  // namespace

// The components come first, because FormCreate writes into OS, OS2 and PhysMem and reads
// SystemInfo1. The handler is attached before DoCreate so that DoCreate finds it.
TAboutBox::TAboutBox() {
    CreateComponents();
    OnCreate = [this](TPersistent* sender) { FormCreate(sender); };
    DoCreate();
}

TAboutBox::~TAboutBox() {
    // The handlers above use the components: they go while this class is still whole.
    OnCreate = nullptr;
    DestroyComponents();
}

// The box as it was designed: every component with its place, size and settings, in the order
// they lie on each other (later ones on top).
void TAboutBox::CreateComponents() {
    SetName("AboutBox");
    SetCaption("About");
    SetPosition(poScreenCenter);
    SetBorderStyle(bsDialog);
    SetColor(clBtnFace);
    SetFont("MS Sans Serif", -11);
    SetClientSize(342, 271);

    // Moves a label to a position but keeps the size it was made with, sets its text and puts it
    // on the form.
    auto label = [this](const std::string& name, int left, int top, const std::string& caption) {
        TLabel* created = CreateComponent<TLabel>(*this, name);
        created->SetBounds(left, top, created->Width(), created->Height());
        created->SetCaption(caption);
        created->SetParent(this);
        return created;
    };

    // Each image is loaded from bitmap bytes held in the program, so no image file is needed at
    // run time.
    Image1 = CreateComponent<TImage>(*this, "Image1");
    Image1->SetBounds(16, 32, 48, 48);
    Image1->SetAutoSize(true);
    Image1->SetCenter(true);
    Image1->SetTransparent(true);
    Image1->Picture().SetGraphic(EmbeddedBitmap(Image1Bitmap, sizeof(Image1Bitmap)));
    Image1->SetParent(this);

    ProgramIcon = CreateComponent<TImage>(*this, "ProgramIcon");
    ProgramIcon->SetBounds(176, 4, 161, 57);
    ProgramIcon->SetStretch(true);
    ProgramIcon->SetProportional(true);
    ProgramIcon->SetCenter(true);
    ProgramIcon->SetTransparent(true);
    ProgramIcon->Picture().SetGraphic(EmbeddedBitmap(ProgramIconBitmap, sizeof(ProgramIconBitmap)));
    ProgramIcon->SetParent(this);

    Company = label("Company", 82, 43, MakerName);
    Company->SetFont(MakeFont("MS Sans Serif", 13, clBlack));

    // The product name is drawn with a 3-pixel shadow to its lower right.
    ProductName2 = CreateComponent<TShadowLabel>(*this, "ProductName2");
    ProductName2->SetBounds(84, 58, 172, 33);
    ProductName2->SetFont(MakeFont("Courier New", 29, clBlack, fsBold));
    ProductName2->SetShadowSize(3);
    ProductName2->SetShadowPos(spRightBottom);
    ProductName2->SetCaption("Velcor");
    ProductName2->SetParent(this);

    Version = label("Version", 82, 91, "Version 1.0");
    Version->SetFont(MakeFont("MS Sans Serif", 11, clBlack));
    Notice = label("Notice", 82, 110, NoticeText);
    Notice->SetFont(MakeFont("MS Sans Serif", 11, clBlack));

    URL = label("URL", 82, 133, WebAddress);
    URL->SetFont(MakeFont("MS Sans Serif", 11, clNavy, fsUnderline));
    URL->SetCursor(crHandPoint);
    // Both handlers read the address from the label's caption, so changing the caption changes
    // where a click leads.
    URL->OnClick = [this](TPersistent* sender) { URLClick(sender); };
    EMAIL = label("EMAIL", 82, 158, MailAddress);
    EMAIL->SetFont(MakeFont("MS Sans Serif", 11, clNavy, fsUnderline));
    EMAIL->SetCursor(crHandPoint);
    EMAIL->OnClick = [this](TPersistent* sender) { EMAILClick(sender); };

    Bevel1 = CreateComponent<TBevel>(*this, "Bevel1");
    Bevel1->SetBounds(82, 182, 251, 2);
    Bevel1->SetShape(bsTopLine);
    Bevel1->SetStyle(bsLowered);
    Bevel1->SetParent(this);

    // OS and OS2 get their real texts in FormCreate; the captions here only hold their place.
    OS = label("OS", 82, 191, "OS");
    OS->SetFont(MakeFont("Tahoma", 11, clPurple));
    OS2 = label("OS2", 82, 207, "OS");
    OS2->SetFont(MakeFont("Tahoma", 11, clPurple));

    Label3 = label("Label3", 82, 224, "Memory Available to Windows:");
    // Right-aligned: as the text grows, the right edge stays at 329.
    PhysMem = CreateComponent<TLabel>(*this, "PhysMem");
    PhysMem->SetAlignment(taRightJustify);
    PhysMem->SetBounds(323, 224, 6, 13);
    PhysMem->SetCaption("0");
    PhysMem->SetParent(this);

    // Default and Cancel are both on, so Enter and Escape each press OK, which ends the modal
    // showing with mrOk.
    OKButton = CreateComponent<TButton>(*this, "OKButton");
    OKButton->SetBounds(256, 239, 75, 25);
    OKButton->SetCaption("OK");
    OKButton->SetDefault(true);
    OKButton->SetCancel(true);
    OKButton->SetModalResult(mrOk);
    OKButton->SetParent(this);

    // Made last and never shown. Its constructor gathers the system facts at this point, and a
    // registry error there passes out of CreateComponents and the box's constructor.
    SystemInfo1 = CreateComponent<TSystemInfo>(*this, "SystemInfo1");
}

// Runs once per box, after all components exist. Because a new box is made for each showing, the
// memory figure is read afresh every time.
void TAboutBox::FormCreate(TPersistent*) {
    OS->SetCaption(SystemInfo1->OSPlatform());
    OS2->SetCaption(SystemInfo1->OSVersion());
    PhysMem->SetCaption(PhysicalMemoryText());
}

int32_t TAboutBox::ReadDefaultValue(HKEY rootKey, const std::string& keyName, std::string& value) {
    // keyName and value may be the same text: keyName is used up before value is written.
    HKEY key = 0;
    if (const int32_t error = RegOpenKeyExA(rootKey, keyName.c_str(), 0, KEY_QUERY_VALUE, &key))
        return error;
    // MAX_PATH bytes bound the value: size goes in as the buffer size, and the query fails for a
    // value that does not fit.
    char buffer[MAX_PATH] = {};
    int32_t size = sizeof(buffer);
    // A value that cannot be read into the buffer (none, or too long) gives an empty text.
    if (RegQueryValueA(key, nullptr, buffer, &size) != ERROR_SUCCESS)
        buffer[0] = '\0';
    // strnlen keeps the length inside the buffer even if the stored value lacks its terminating
    // zero.
    value.assign(buffer, strnlen(buffer, sizeof(buffer)));
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

// Needs two lookups. The default value of .htm names a file class, and that class's
// shell\open\command default value is the command line that opens it. One string serves as both
// the key name and the result.
void TAboutBox::URLClick(TPersistent*) {
    std::string command;
    if (ReadDefaultValue(HKEY_CLASSES_ROOT, ".htm", command) != ERROR_SUCCESS)
        return;
    command += "\\shell\\open\\command";
    if (ReadDefaultValue(HKEY_CLASSES_ROOT, command, command) != ERROR_SUCCESS)
        return;
    // The address takes the place of the placeholder, quoted or bare; whatever stood behind
    // the placeholder is dropped. A command without one gets the address at its end.
    size_t placeholder = command.find("\"%1\"");
    if (placeholder == std::string::npos)
        placeholder = command.find("%1");
    if (placeholder != std::string::npos)
        command.erase(placeholder);
    // For a command such as prog.exe "%1" -new, everything from the quoted placeholder onward is
    // cut. That leaves prog.exe and a space, and the address follows after one more space.
    command += " " + URL->Caption();
    // WinExec reports failure by returning a value below 32.
    if (WinExec(command, SW_SHOWNORMAL) < 32)
        RaiseBrowserNotLaunched();
}

// The mailto: prefix makes the shell choose the program registered for mail.
void TAboutBox::EMAILClick(TPersistent*) {
    const std::string address = "mailto:" + EMAIL->Caption();
    ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The unique_ptr frees the box when ShowModal returns or throws.
void ShowAboutBox() {
    const auto box = std::make_unique<TAboutBox>();
    box->ShowModal();
}
