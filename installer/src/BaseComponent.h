// CBaseComponent: the component model of the plug-in. It holds what the package descriptor
// (cp*.xml), install.xml and dependency.xml say about the component, answers the host's property
// queries, evaluates whether the component can and should be installed (operating system, disk
// space, hardware, installed version, computer model), and carries a base install by INF type.
// The plug-in's one component is a CBaseMSIComponent (MsiComponent.h), which replaces
// initialisation, release and install.
//
// Everything runs on the host's thread against files in the current directory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "installer/src/CmpLog2.h"
#include "installer/src/DeviceList.h"
#include "installer/src/Str.h"
#include "installer/src/ZktXml.h"

// One supported_operating_system entry of the descriptor.
struct OSEntry {
    CStr platform;                                 // "nt" (32-bit x86), "nt_x86-64" (x64)
    std::int32_t major = -1, minor = -1, sr = -1;  // -1: any
    std::uint32_t edition = 0xFFFF;                // mask (EditionMask)
    std::uint32_t minimumBuild = 0, maximumBuild = 0xFFFFFFFFu;
    std::uint32_t reserved = 0;
};

// The edition mask of a descriptor's edition text (lowered first); 0 for an unknown text.
std::uint32_t EditionMask(const char16_t* text);

// A present device and one of its hardware ids.
struct ComponentDevice {
    W2KDEVINST device;
    CStr hardwareId;
};

// Install-state values (the first member of the type-5 record).
enum InstallState {
    kStateInstalledSame = 1,
    kStateInstalledOlder = 2,
    kStateInstalledNewer = 3,
    kStateInstalledNoDevice = 4,
    kStateInstallable = 5,
    kStateNotInstallableHere = 6,
    kStateCannotInstall = 7,
    kStateUndetermined = 8,
};

// Install types of install.xml.
enum InstallType { kTypeNone = -1, kTypeLegacy = 1, kTypePnp = 2, kTypeVirtual = 3 };

class CBaseComponent {
public:
    CBaseComponent();
    virtual ~CBaseComponent();
    CBaseComponent(const CBaseComponent&) = delete;
    CBaseComponent& operator=(const CBaseComponent&) = delete;

    // Reads the host's switches, opens the log, reads the descriptor and install.xml and builds
    // the device list when the descriptor names PnP ids: 1, or 0 when a file failed to read.
    virtual int Initialize();
    virtual void Release();
    virtual int ReadPackageDefinition(const char16_t* fileName);
    virtual int ReadInstallXml(const char16_t* fileName);
    virtual int LocatePackageDefinition(char16_t* buffer, std::size_t capacity);
    virtual int Install(int silent, void* second, char16_t* resultText, int fourth,
                        const char16_t* language);
    virtual int InstallLegacy(char16_t* resultText, const char16_t* language);
    virtual int InstallPnP(char16_t* resultText, const char16_t* language);
    virtual int InstallVirtual(char16_t* resultText, const char16_t* language);
    virtual int GetProperty(int type, void* out, unsigned size, const char16_t* language);
    virtual int GetName(char16_t* out, unsigned size, const char16_t* language);
    virtual int GetDescription(char16_t* out, unsigned size, const char16_t* language);
    virtual int GetVersionCurrent(char16_t* out, unsigned size);
    virtual int GetVersionNew(char16_t* out, unsigned size);
    virtual int GetInstallState(void* out, unsigned size, const char16_t* language);
    virtual int SupportsSilentInstall() { return silent_; }
    virtual int SupportsDowngrade() { return 1; }
    virtual int IsOSSupported();
    virtual int IsDiskSpaceAvailable(const char16_t* path);
    virtual int IsHardwarePresent();
    virtual int IsComponentInstalled();
    virtual int IsMarkedForRemoval();
    // 0 older (or not comparable), 1 same, 2 newer.
    virtual int CompareInstalledVersion();
    virtual int CheckDependencies(char16_t* text, std::size_t capacity, const char16_t* language);
    virtual int IsSystemModelSupported(char16_t* text, std::size_t capacity,
                                       const char16_t* language);
    virtual void SetSilentSupport(int silent) { silent_ = silent; }
    virtual void SetRequiredDiskSpace(std::uint32_t kb) { requiredDiskKb_ = kb; }
    virtual void SetRebootRequired(int reboot) { rebootRequired_ = reboot; }
    virtual void SetTargetFile(const char16_t* path) { targetFile_ = path; }
    virtual void SetInfFile(const char16_t* name, int type);
    virtual void AddSupportedDevice(const char16_t* id) { pnpIds_.emplace_back(id); }
    virtual void AddSupportedOS(const OSEntry& entry) { osEntries_.push_back(entry); }
    virtual const char16_t* GetInfFile() const { return infFile_.Text(); }
    virtual int Is64BitOS();

    // The device records: every present device's hardware ids (revision and compatible-class ids
    // left out), or each device's first id alone.
    int BuildDeviceList(bool firstIdOnly);
    // The first record with `id` (case ignored), building the records when there are none.
    int FindDevice(const char16_t* id, ComponentDevice* out);
    int CheckServiceEnumCount(const char16_t* service);

    CCmpLog2& SetupLog() { return *log_; }
    const CStr& TargetFile() const { return targetFile_; }
    const CStr& PackageFileName() const { return packageFileName_; }
    const std::vector<CStr>& SupportedPnpIds() const { return pnpIds_; }
    const std::vector<CStr>& ScsiIds() const { return scsiIds_; }
    const std::vector<OSEntry>& OsEntries() const { return osEntries_; }
    const std::vector<ComponentDevice>& DeviceRecords() const { return deviceRecords_; }
    int NoOverwrite() const { return noOverwrite_; }
    int InstallTypeValue() const { return installType_; }
    const CStr& InfSection() const { return infSection_; }
    const CStr& ServiceName() const { return serviceName_; }
    const CStr& ShellExecuteFile() const { return shellExecuteFile_; }
    const CStr& ShellExecuteDirectory() const { return shellExecuteDirectory_; }
    int RebootRequired() const { return rebootRequired_; }
    std::uint32_t RequiredDiskKb() const { return requiredDiskKb_; }
    const CZktXMLReader* Descriptor() const { return descriptor_.get(); }

protected:
    template <class... Args>
    void Log(int destination, const char* unit, int line, const char16_t* format,
             const Args&... args) {
        if (log_) log_->Write(destination, kLogPlain, unit, line, format, args...);
    }
    template <class... Args>
    void LogError(int destination, const char* unit, int line, const char16_t* format,
                  const Args&... args) {
        if (log_) log_->Write(destination, kLogError, unit, line, format, args...);
    }
    // The operating system's version as the run-time library reports it (build: low 28 bits).
    void RuntimeVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build);
    // The descriptor's zkt_package element, or null.
    CZktXMLNode* Package() const;
    // The localised element below zkt_package/`group` (its `xlate` child for the language, else
    // the English one).
    CZktXMLNode* Translation(const char16_t* group, const char16_t* xlate,
                             const char16_t* language) const;

    int noOverwrite_ = 0;
    std::uint32_t osMajor_ = 0, osMinor_ = 0, osBuild_ = 0;
    CStr infFile_, infSection_, serviceName_;
    int installType_ = kTypeNone;
    CStr packageFileName_;                           // up to 127 characters
    CStr shellExecuteFile_, shellExecuteDirectory_;  // up to 259 characters, expanded
    int silent_ = 1, rebootRequired_ = 0, is64Bit_ = 0;
    std::uint32_t requiredDiskKb_ = 0;
    CStr targetFile_;
    CWin2000DeviceList deviceList_;
    std::unique_ptr<CZktXMLReader> descriptor_;
    std::vector<OSEntry> osEntries_;
    std::vector<CStr> pnpIds_;
    std::vector<ComponentDevice> deviceRecords_;
    std::vector<CStr> scsiIds_;
    int logOwned_ = 1;
    CCmpLog2* log_ = nullptr;
};
