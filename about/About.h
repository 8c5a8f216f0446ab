#pragma once
// The about box (form AboutBox): the product name with a drop shadow, the version, the maker's
// name, notice, web address and e-mail address, the operating system's platform name and
// version, and the machine's physical memory. Clicking the web address opens it in the default
// web browser; clicking the e-mail address starts a message in the default mail program.
// The box is made afresh at every opening, so everything it shows is collected anew.
#include "about/SystemInfo.h"
#include "platform/system/HostSources.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

class TBevel;
class TButton;
class TImage;
class TLabel;
class TShadowLabel;

class TAboutBox : public TForm {
public:
    // Makes the box's components with their designed places and settings, then runs FormCreate.
    // Fails when the system information fails (a registry value of the wrong type).
    TAboutBox();
    ~TAboutBox() override;

    std::string ClassName() const override { return "TAboutBox"; }

    // The components, owned by the form.
    TImage* Image1 = nullptr;
    TImage* ProgramIcon = nullptr;
    TLabel* Company = nullptr;
    TShadowLabel* ProductName2 = nullptr;
    TLabel* Version = nullptr;
    TLabel* Notice = nullptr;
    TLabel* URL = nullptr;
    TLabel* EMAIL = nullptr;
    TBevel* Bevel1 = nullptr;
    TLabel* OS = nullptr;
    TLabel* OS2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* PhysMem = nullptr;
    TButton* OKButton = nullptr;
    TSystemInfo* SystemInfo1 = nullptr;

    // Event handlers.
    // Shows the platform name, the version and the total physical memory.
    void FormCreate(TPersistent* sender);
    // Starts the command that opens web pages (the ".htm" association) with the web address
    // instead of its placeholder; when none is registered, nothing happens. A command that
    // cannot be started is reported as "Couldn't launch default browser".
    void URLClick(TPersistent* sender);
    // Hands "mailto:" and the e-mail address to the desktop's opener; a failure is not reported.
    void EMAILClick(TPersistent* sender);

private:
    friend class TAboutBoxInspector;  // lets the tests reach ReadDefaultValue

    void CreateComponents();
    // Reads the default value of rootKey\keyName into value. Returns 0, or the registry's error
    // code from opening the key, in which case value is left as it was. A default value that is
    // missing or longer than 259 characters reads as "".
    int32_t ReadDefaultValue(HKEY rootKey, const std::string& keyName, std::string& value);
};

// About > About: makes an about box with no owner, shows it modally and frees it when it
// closes, also when an error ends the showing or the making of the box.
void ShowAboutBox();
