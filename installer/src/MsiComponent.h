// CBaseMSIComponent: the class of the plug-in's one component. It keeps everything of
// CBaseComponent and replaces initialisation (it also finds the package's .MSI), release and
// install: it checks the installed version, removes a previous non-MSI version through that
// version's own uninstaller, writes the package number into the MSI's Property table, runs the
// Windows Installer with a fixed property list, reads the status file report.file the package
// writes, and rolls a failed fresh installation back.
#pragma once

#include <cstdint>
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
    // ExecuteMSI's answer when there is no MSI.
    static constexpr std::uint32_t kNoMsi = 9999;
    // How long the previous version's uninstaller may run before the install gives up.
    static constexpr std::uint32_t kUninstallTimeLimitMs = 10 * 60 * 1000;

    CBaseMSIComponent() = default;
    ~CBaseMSIComponent() override;

    int Initialize() override;
    void Release() override;
    // 0 failed (`resultText`, of kCorvinstResultTextUnits units, may hold why), 1 installed,
    // 2 installed and a reboot is required.
    int Install(int silent, void* second, char16_t* resultText, int fourth,
                const char16_t* language) override;

    // Runs the Windows Installer on the MSI with the plug-in's properties (or `properties`).
    virtual std::uint32_t ExecuteMSI(const char16_t* properties, int force);
    virtual int SetMSIUILevel(int silent);
    virtual std::uint32_t RollbackMSI();
    // The first "CP0*.XML" of the current directory, or empty.
    virtual CStr FindComponentXml();
    // 0 failed (the failure text copied into `text`), 1 succeeded, 2 succeeded, reboot needed.
    virtual int ReadMSIStatus(char16_t* text);
    // 1 read (or no file), 0 invalid; the file is deleted after reading.
    virtual int ReadReportFile();
    virtual int PathExists(const char16_t* path);
    virtual int IsTrue(const char16_t* text);
    // 1 when the Property table has `name`; its value into `value` (260 characters) when given.
    virtual int GetMSIProperty(const char16_t* name, char16_t* value);
    virtual int SetMSIProperty(const char16_t* name, const char16_t* value);
    virtual void SetMSIFile(const char16_t* name) { msiFile_ = name; }
    virtual void SetExtraProperties(const char16_t* text) { extraProperties_ = text; }
    virtual void SetPlainMode(int plain) { plainMode_ = plain; }
    // 0 no key file, 1 same version, 2 newer, 3 older or not comparable; `legacyFound` tells
    // whether the MSI names an existing previous-version uninstaller (LEGACYUNINST).
    virtual int CheckPreviousVersion(int& legacyFound);
    // The uninstaller's exit code; 0 when it did not start or did not end in time.
    virtual std::uint32_t UninstallPreviousVersion();

    const CStr& MsiFile() const { return msiFile_; }
    const MSIReport* Report() const { return report_.get(); }
    const CStr& LegacyUninstaller() const { return legacyUninstaller_; }

protected:
    // Whether the MSI found opens as a package database with a Property table; logs why not.
    bool CheckMSIDatabase();

    std::unique_ptr<MSIReport> report_;
    CStr msiFile_;
    CStr legacyUninstaller_;  // up to 259 characters
    CStr extraProperties_;
    int plainMode_ = 0;
};
