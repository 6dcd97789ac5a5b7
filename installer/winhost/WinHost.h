// WinHost: the Windows facilities the installer plug-in calls, one interface per facility, cut at
// the Windows call and reached only through WinHost::Current(). The one back end is a simulated
// machine (SimMachine.h) loaded from the folder CORVINST_MACHINE names; tests install their own
// with WinHost::ScopedMachine.
// Texts are UTF-16 (char16_t for wchar_t). "C:\..." lies in the simulated machine, "Z:\..." is this
// host's file system, a relative path is relative to the current directory. Every call reports
// failure as a Windows error number (the constants below) or false; none throws.
// Thread-safety: one caller at a time (the host calls the plug-in from one thread).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace WinHost {

using Text = std::u16string;

// Windows error numbers the plug-in tests for.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorReadFault = 30;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorLockViolation = 33;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorModNotFound = 126;
inline constexpr std::uint32_t kErrorProcNotFound = 127;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorWaitTimeout = 258;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr std::uint32_t kErrorServiceExists = 1073;
inline constexpr std::uint32_t kErrorDuplicateServiceName = 1078;
inline constexpr std::uint32_t kErrorUserMappedFile = 1224;
inline constexpr std::uint32_t kErrorOpenFailed = 110;
inline constexpr std::uint32_t kErrorBadExeFormat = 193;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorInstallFailure = 1603;
inline constexpr std::uint32_t kErrorBadQuerySyntax = 1615;
inline constexpr std::uint32_t kErrorFunctionFailed = 1627;
inline constexpr std::uint32_t kErrorSuccessRebootInitiated = 1641;
inline constexpr std::uint32_t kErrorSuccessRebootRequired = 3010;
inline constexpr std::uint32_t kErrorNoSuchDevinst = 0xE000020Bu;

// HRESULTs of the COM and WMI calls.
inline constexpr std::int32_t kSOk = 0;
inline constexpr std::int32_t kSFalse = 1;
inline constexpr std::int32_t kWbemSTimedOut = 0x40004;
inline constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t kRpcETooLate = static_cast<std::int32_t>(0x80010119u);

// Registry roots, value types and access masks.
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kKeyRead = 0x20019;

// Platform ids, processor architectures and service kinds.
inline constexpr std::uint32_t kPlatformWin32Nt = 2;
inline constexpr std::uint16_t kArchitectureIntel = 0;
inline constexpr std::uint16_t kArchitectureAmd64 = 9;
inline constexpr std::uint32_t kServiceKernelDriver = 0x1;
inline constexpr std::uint32_t kServiceFileSystemDriver = 0x2;
inline constexpr std::uint32_t kServiceDriver = 0xB;
inline constexpr std::uint32_t kServiceWin32 = 0x30;

// A file's or directory's attributes (GetFileAttributes).
struct FileAttributes {
    bool directory = false;
    bool readOnly = false;
};

// A file's version resource: the fixed record and two of its string-table entries.
struct VersionResource {
    std::uint32_t fileVersionMs = 0, fileVersionLs = 0;
    std::uint32_t productVersionMs = 0, productVersionLs = 0;
    std::optional<Text> companyName, internalName;
};

// A file opened for appending: each Append lands whole at the end of the file, whatever other
// processes append to it meanwhile.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    virtual bool Append(const std::string& bytes) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::uint32_t GetAttributes(const Text& path, FileAttributes& out) = 0;
    // Names (no directory part) of the entries that match `pattern` ("dir\cp*.xml", "*.MSI"; "*"
    // and "?" wildcards, case ignored), in the order of the directory listing.
    virtual std::vector<Text> FindFiles(const Text& pattern) = 0;
    virtual std::uint32_t ReadFile(const Text& path, std::string& bytes) = 0;
    // Size and last-write time (seconds since 1970, local time) of a file.
    virtual std::uint32_t GetFileTimes(const Text& path, std::uint64_t& size,
                                       std::int64_t& lastWriteLocal) = 0;
    virtual std::optional<VersionResource> GetVersionResource(const Text& path) = 0;
    virtual std::uint32_t CreateDirectory(const Text& path) = 0;
    // Free bytes available to the caller on the volume of `directory`.
    virtual bool GetFreeSpace(const Text& directory, std::uint64_t& bytes) = 0;
    // Opens, creating when missing, a file to append to (shared for reading and writing).
    virtual std::unique_ptr<AppendFile> OpenAppend(const Text& path, std::uint32_t& error) = 0;
    virtual std::uint32_t CopyFile(const Text& from, const Text& to, bool failIfExists) = 0;
    virtual std::uint32_t DeleteFile(const Text& path) = 0;
    virtual std::uint32_t MoveFile(const Text& from, const Text& to) = 0;
    // MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT: `to` empty deletes `from` at the next reboot.
    virtual std::uint32_t MoveFileAtReboot(const Text& from, const Text& to, bool replace) = 0;
    // SetFileAttributes(FILE_ATTRIBUTE_NORMAL).
    virtual std::uint32_t SetNormalAttributes(const Text& path) = 0;
};

class Process {
public:
    virtual ~Process() = default;
    virtual Text GetCommandLine() = 0;
    virtual bool GetVariable(const Text& name, Text& value) = 0;
    virtual void SetVariable(const Text& name, const Text& value) = 0;
    // The current directory, without a trailing "\" (unless it is a drive's root).
    virtual Text GetCurrentDirectory() = 0;
    // The plug-in's own file (GetModuleFileName of its module handle).
    virtual Text GetModulePath() = 0;
    // The absolute form of `path` (GetFullPathName).
    virtual Text GetFullPath(const Text& path) = 0;
    // AllocConsole with a screen buffer of `lines` lines, the standard streams attached to it.
    virtual bool OpenConsole(std::uint32_t lines) = 0;
    // CreateProcess of a command line (split as Windows splits it: its first argument names the
    // program) in a new console, in `workingDirectory`: 0 and a process id, or the error.
    virtual std::uint32_t StartProcess(const Text& commandLine, const Text& workingDirectory,
                                       std::uint32_t& process) = 0;
    // WaitForSingleObject: kErrorSuccess when the process ended, kErrorWaitTimeout.
    virtual std::uint32_t WaitProcess(std::uint32_t process, std::uint32_t milliseconds) = 0;
    virtual bool GetExitCode(std::uint32_t process, std::uint32_t& code) = 0;
    virtual void CloseProcess(std::uint32_t process) = 0;
    // Dispatches the calling thread's pending window messages.
    virtual void PumpMessages() = 0;

    // ExpandEnvironmentStrings: every %NAME% of a defined variable replaced by its value (names
    // compared without regard to case); other text stays.
    Text ExpandVariables(const Text& text);
};

struct VersionRecord {
    std::uint32_t major = 0, minor = 0, build = 0, platformId = kPlatformWin32Nt;
    Text servicePack;
};

class System {
public:
    virtual ~System() = default;
    virtual VersionRecord GetVersionEx() = 0;
    // GetVersion: the major version in the low byte, the minor in the next.
    virtual std::uint32_t GetVersion() = 0;
    virtual std::uint16_t GetNativeArchitecture() = 0;
    virtual Text GetSystemDirectory() = 0;
    // LoadLibrary of the system's kernel32.dll; whether it exports GetProductInfo.
    virtual bool LoadKernel32() = 0;
    virtual bool HasGetProductInfo() = 0;
    virtual bool GetProductInfo(std::uint32_t major, std::uint32_t minor, std::uint32_t spMajor,
                                std::uint32_t spMinor, std::uint32_t& productType) = 0;
    // GetSystemMetrics(SM_SERVERR2).
    virtual bool IsServerR2() = 0;
    // RtlGetNtVersionNumbers of ntdll.dll; false when the export is missing.
    virtual bool GetNtVersionNumbers(std::uint32_t& major, std::uint32_t& minor,
                                     std::uint32_t& build) = 0;
};

struct RegistryValue {
    std::uint32_t type = kRegSz;
    std::vector<std::uint8_t> data;  // as the registry stores it: strings UTF-16LE, terminated

    // A string value (REG_SZ, REG_EXPAND_SZ, or REG_MULTI_SZ with its NULs in `text`).
    static RegistryValue OfText(std::uint32_t type, const Text& text);
    static RegistryValue OfDword(std::uint32_t value);
    // The value as a DWORD: false unless it is one, 4 bytes long.
    bool AsDword(std::uint32_t& out) const;
};

class Registry {
public:
    virtual ~Registry() = default;
    virtual std::uint32_t OpenKey(std::uint32_t root, const Text& subKey, std::uint32_t access) = 0;
    virtual std::uint32_t QueryValue(std::uint32_t root, const Text& subKey, const Text& name,
                                     RegistryValue& out) = 0;
    // RegCreateKeyEx: creates the key (and its parents) or opens it.
    virtual std::uint32_t CreateKey(std::uint32_t root, const Text& subKey) = 0;
    virtual std::uint32_t SetValue(std::uint32_t root, const Text& subKey, const Text& name,
                                   const RegistryValue& value) = 0;
};

struct ServiceEntry {
    Text name;
    std::uint32_t type = 0;
};

struct ServiceConfig {
    std::uint32_t type = 0, startType = 0;
    Text binaryPath;
};

class ServiceControl {
public:
    virtual ~ServiceControl() = default;
    virtual std::uint32_t OpenManager(std::uint32_t access) = 0;
    // Every service of the kinds in `typeMask`, in the manager's order.
    virtual std::uint32_t EnumerateServices(std::uint32_t typeMask,
                                            std::vector<ServiceEntry>& out) = 0;
    virtual std::uint32_t OpenService(const Text& name, std::uint32_t access) = 0;
    virtual std::uint32_t QueryServiceConfig(const Text& name, ServiceConfig& out) = 0;
};

// The driver a device has installed (its driver information and detail data).
struct DeviceDriver {
    Text infName;             // the INF file name, as the detail data holds it
    std::uint32_t flags = 0;  // the driver install flags (0x100000: an in-box driver)
    std::uint32_t rank = 0;
};

struct DeviceRecord {
    std::uint32_t instance = 0;
    Text classGuid;
    std::optional<DeviceDriver> driver;
};

class Devices {
public:
    virtual ~Devices() = default;
    // The present devices of one class, or of all classes when `classGuid` is null.
    virtual std::uint32_t GetPresentDevices(const Text* classGuid,
                                            std::vector<DeviceRecord>& out) = 0;
    // The hardware ids of a device (SPDRP_HARDWAREID, a multi-string).
    virtual std::uint32_t GetHardwareIds(std::uint32_t instance, std::vector<Text>& out) = 0;
    // SetupDiClassGuidsFromName.
    virtual std::uint32_t GetClassGuid(const Text& className, Text& guid) = 0;
    // SetupDiCreateDeviceInfo (a root-enumerated device named `name`, id generated) and
    // SetupDiCallClassInstaller(DIF_REGISTERDEVICE); the driver path comes from `infPath`.
    virtual std::uint32_t CreateRootDevice(const Text& classGuid, const Text& name,
                                           const Text& infPath, std::uint32_t& instance) = 0;
    // SetupDiBuildDriverInfoList from the device's INF: how many drivers it offers.
    virtual std::uint32_t BuildDriverList(std::uint32_t instance, std::uint32_t& drivers) = 0;
    // SetupDiCallClassInstaller(DIF_INSTALLDEVICE); whether the device asks for a reboot.
    virtual std::uint32_t InstallDevice(std::uint32_t instance, bool& reboot) = 0;
    // UpdateDriverForPlugAndPlayDevices.
    virtual std::uint32_t UpdateDriver(const Text& hardwareId, const Text& infPath,
                                       std::uint32_t flags, bool& reboot) = 0;
};

// One WMI query at a time: COM set-up, connection, query, then its result objects one by one.
class Wmi {
public:
    virtual ~Wmi() = default;
    virtual std::int32_t InitializeCom() = 0;
    virtual std::int32_t InitializeSecurity() = 0;
    virtual std::int32_t CreateLocator() = 0;
    virtual std::int32_t ConnectServer(const Text& nameSpace) = 0;
    virtual std::int32_t SetProxyBlanket() = 0;
    virtual std::int32_t ExecQuery(const Text& language, const Text& query) = 0;
    // The next result object: kSOk (it becomes the current one), kSFalse (no more) or
    // kWbemSTimedOut when none came within `timeoutMs`.
    virtual std::int32_t Next(std::uint32_t timeoutMs) = 0;
    virtual std::int32_t Reset() = 0;
    // A string property of the current object.
    virtual std::int32_t GetString(const Text& property, Text& out) = 0;
    virtual void Release() = 0;
};

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime Now() = 0;
    // Milliseconds since an arbitrary start (GetTickCount64).
    virtual std::uint64_t TickCount() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// The system's ANSI code page (WideCharToMultiByte with CP_ACP): characters it lacks become its
// replacement character.
class CodePage {
public:
    virtual ~CodePage() = default;
    virtual std::string ToAnsi(const Text& text) = 0;
    virtual Text FromAnsi(const std::string& bytes) = 0;
};

// A setup INF as the setup API reads it: sections in file order, each line's key (field 0) and
// its fields (1 ...), quotes removed and %strings% replaced.
struct InfLine {
    Text key;
    std::vector<Text> fields;  // fields[0] is the key (empty when the line has none)
};

struct InfSection {
    Text name;
    std::vector<InfLine> lines;
};

class InfFile {
public:
    explicit InfFile(std::vector<InfSection> sections) : sections_(std::move(sections)) {}
    const std::vector<InfSection>& Sections() const { return sections_; }
    // The section of that name (case ignored), or null.
    const InfSection* FindSection(const Text& name) const;
    // The first line of `section` keyed `key` (case ignored), or null.
    const InfLine* FindLine(const Text& section, const Text& key) const;

    // Parses INF text (UTF-8, or UTF-16LE with its byte-order mark).
    static InfFile Parse(const std::string& bytes);

private:
    std::vector<InfSection> sections_;
};

class Setup {
public:
    virtual ~Setup() = default;
    // SetupOpenInfFile of a Windows 4 style INF.
    virtual std::shared_ptr<const InfFile> OpenInfFile(const Text& path, std::uint32_t& error) = 0;
    // SetupInstallFromInfSection: of the parts in `flags` the registry (kInstallRegistry: the
    // section's AddReg lines, HKR being `relativeKey` below `root`) is simulated.
    virtual std::uint32_t InstallFromInfSection(const InfFile& inf, const Text& section,
                                                std::uint32_t flags, std::uint32_t root,
                                                const Text& relativeKey,
                                                const Text& sourceRoot) = 0;
    // SetupInstallServicesFromInfSection: the section's AddService lines become services.
    virtual std::uint32_t InstallServicesFromInfSection(const InfFile& inf,
                                                        const Text& section) = 0;

    static constexpr std::uint32_t kInstallRegistry = 0x4;
};

// The Windows Installer, as the plug-in calls it.
class Installer {
public:
    virtual ~Installer() = default;
    // MsiOpenDatabase: read-only (persist 0) or transacted (persist 1).
    virtual std::uint32_t OpenDatabase(const Text& path, int persist, std::uint32_t& database) = 0;
    // MsiDatabaseOpenView of an SQL text; MsiViewExecute; MsiViewFetch (kErrorNoMoreItems at the
    // end); MsiRecordGetString of field `field` into a text of `capacity` characters
    // (kErrorMoreData when it does not fit).
    virtual std::uint32_t OpenView(std::uint32_t database, const Text& sql,
                                   std::uint32_t& view) = 0;
    virtual std::uint32_t ExecuteView(std::uint32_t view) = 0;
    virtual std::uint32_t FetchRecord(std::uint32_t view, std::uint32_t& record) = 0;
    virtual std::uint32_t GetRecordString(std::uint32_t record, std::uint32_t field,
                                          std::size_t capacity, Text& out) = 0;
    virtual std::uint32_t CommitDatabase(std::uint32_t database) = 0;
    virtual std::uint32_t CloseView(std::uint32_t view) = 0;
    virtual std::uint32_t CloseHandle(std::uint32_t handle) = 0;
    // MsiSetInternalUI: answers the previous level.
    virtual std::uint32_t SetInternalUi(std::uint32_t level) = 0;
    // MsiInstallProduct of a package path with a property text.
    virtual std::uint32_t InstallProduct(const Text& package, const Text& properties) = 0;
};

// ShellExecute: answers the shell's instance value (above 32 on success).
class Shell {
public:
    virtual ~Shell() = default;
    virtual std::intptr_t Execute(const Text& verb, const Text& file, const Text& parameters,
                                  const Text& directory, int show) = 0;
};

// Every facility of one machine.
struct Host {
    FileSystem& files;
    Process& process;
    System& system;
    Registry& registry;
    ServiceControl& services;
    Devices& devices;
    Wmi& wmi;
    Clock& clock;
    CodePage& codePage;
    Setup& setup;
    Installer& installer;
    Shell& shell;
};

// The machine the plug-in runs on: the one a ScopedMachine installed, else the one loaded (once)
// from the folder CORVINST_MACHINE names (an empty machine when it names none).
Host& Current();

}  // namespace WinHost
