// CBaseMSIComponent: the class of the plug-in's one component. It keeps everything of
// CBaseComponent and replaces initialisation (it also finds the package's .MSI), release and
// install (the Windows Installer runs the MSI with the plug-in's properties).
#pragma once

#include <memory>

#include "installer/src/BaseComponent.h"

// What the MSI package reported in report.file.
struct MSIReport {
    int success = 0;
    int reboot = 0;
    CStr failureText;  // up to 16383 characters
};

class CBaseMSIComponent : public CBaseComponent {
public:
    CBaseMSIComponent() = default;
    ~CBaseMSIComponent() override;

    int Initialize() override;
    void Release() override;
    int Install(int silent, void* second, char16_t* resultText, int fourth,
                const char16_t* language) override;

    const CStr& MsiFile() const { return msiFile_; }
    const MSIReport* Report() const { return report_.get(); }

protected:
    std::unique_ptr<MSIReport> report_;
    CStr msiFile_;
    CStr legacyUninstaller_;  // up to 259 characters
    CStr extraProperties_;
    int plainMode_ = 0;
};
