#pragma once
// TSystemInfo: a non-visual component that collects facts about the machine and the operating
// system once, when it is made, and offers them as read-only texts. Failures while collecting
// leave the affected texts empty; nothing is ever reported or refreshed.
#include "platform/core/Component.h"

#include <cstdint>
#include <string>

class TSystemInfo : public TComponent {
  public:
    // Collects, in this order: computer name, user name, directories, version, registration.
    // The registration is read after the version because its key depends on the platform.
    // A registry value of the wrong type raises ERegistryException out of here. A form places
    // one with CreateComponent, which makes the form its owner.
    TSystemInfo();

    std::string ClassName() const override { return "TSystemInfo"; }

    const std::string& ComputerName() const { return FComputerName; }
    const std::string& UserName() const { return FUserName; }
    const std::string& WinDir() const { return FWinDir; }
    const std::string& SysDir() const { return FSysDir; }
    const std::string& RegOwner() const { return FRegOwner; }
    const std::string& RegCompany() const { return FRegCompany; }
    const std::string& OSVersion() const { return FOSVersion; }
    const std::string& OSPlatform() const { return FOSPlatform; }

  private:
    friend class TSystemInfoInspector; // lets the tests reach GetPlatformName

    void ReadComputerName();
    void ReadUserName();
    void ReadDirectories();
    void ReadOSVersion();
    void ReadRegistration();
    // The platform's name and class: 0 not recognised, 1 the Windows 95 family, 2 the Windows NT
    // family, 3 this host's Linux family.
    int GetPlatformName(std::string& name) const;

    std::string FComputerName;
    std::string FUserName;
    std::string FWinDir;
    std::string FSysDir;
    std::string FRegOwner;
    std::string FRegCompany;
    std::string FOSVersion;
    std::string FOSPlatform;
    uint32_t FPlatformId = 0;
};
