// CBaseMSIComponent: finding the MSI and the install.
#include "installer/src/MsiComponent.h"

#include "installer/winhost/WinHost.h"

CBaseMSIComponent::~CBaseMSIComponent() {
    CBaseMSIComponent::Release();
}

void CBaseMSIComponent::Release() {
    report_.reset();
    CBaseComponent::Release();
}

int CBaseMSIComponent::Initialize() {
    CBaseComponent::Initialize();
    report_ = std::make_unique<MSIReport>();
    Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"Locating MSI installer... ");
    const std::vector<WinHost::Text> found = WinHost::Current().files.FindFiles(u"*.MSI");
    if (found.empty()) {
        Log(kLogVerboseBare, kUnitBaseMsiComp, __LINE__, u"MSI Installer Not found!\r\n");
        return 0;
    }
    msiFile_ = found.front();
    Log(kLogVerboseBare, kUnitBaseMsiComp, __LINE__, u"Found MSI Installer -> %s\r\n", msiFile_);
    return 1;
}

int CBaseMSIComponent::Install(int, void*, char16_t*, int, const char16_t*) {
    return 0;
}
