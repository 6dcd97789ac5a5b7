// SimMachine: a simulated Windows machine behind every WinHost facility, loaded from a machine
// folder:
//   machine.json  the operating system, environment, directories, free space, registry (with its
//                 services), devices, computer model, file marks, scripted failures, clock
//   drives/<L>/   the files of drive L: (names matched without regard to case)
//   journal.txt   one line per state-changing call the machine answered
// A write changes the folder, so a later run (another process) sees it. machine.json keys are
// described in installer/sample/machine/README.md.
//
// Thread-safety: one caller at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/winhost/WinHost.h"

namespace WinHost {

struct SimFailure {
    std::string call;  // the Windows call's name ("RegOpenKeyEx", "CopyFile" ...)
    Text match;        // a text the call's subject must contain (case ignored); empty: any
    std::uint32_t error = kErrorAccessDenied;
    int skip = 0;    // matching calls that still succeed first
    int times = -1;  // failures left; -1: every time
};

struct SimRegistryKey {
    Text path;                                              // as first written
    std::map<Text, std::pair<Text, RegistryValue>> values;  // lower-case name -> (name, value)
};

struct SimDevice {
    Text classGuid;
    std::vector<Text> hardwareIds;
    bool hardwareIdsFail = false;
    std::optional<DeviceDriver> driver;
};

struct SimWmi {
    std::optional<Text> model;  // absent: the query answers with no object
    std::string fail;           // "", "com", "connect", "query" or "read"
    bool neverAnswers = false;  // Next times out every time
};

class SimMachine final : public FileSystem,
                         public Process,
                         public System,
                         public Registry,
                         public ServiceControl,
                         public Devices,
                         public Wmi,
                         public Clock,
                         public CodePage,
                         public Setup,
                         public Installer,
                         public Shell {
public:
    // Loads the machine in `folder`; an empty folder name gives an empty machine (no files, no
    // registry) that writes nothing. A machine.json that cannot be read leaves the machine empty
    // and says why in LoadError().
    explicit SimMachine(const std::string& folder);
    ~SimMachine() override;

    Host& AsHost() { return host_; }
    const std::string& Folder() const { return folder_; }
    const std::string& LoadError() const { return loadError_; }

    // The host path a Windows path names; its Windows form.
    std::string HostPath(const Text& windowsPath);
    Text WindowsPath(const std::string& hostPath);

    // The scripted failure for `call` on `subject`, or 0.
    std::uint32_t Fault(const char* call, const Text& subject);
    // Appends one line to journal.txt.
    void Journal(const std::string& line);

    // FileSystem
    std::uint32_t GetAttributes(const Text& path, FileAttributes& out) override;
    std::vector<Text> FindFiles(const Text& pattern) override;
    std::uint32_t ReadFile(const Text& path, std::string& bytes) override;
    std::uint32_t GetFileTimes(const Text& path, std::uint64_t& size,
                               std::int64_t& lastWriteLocal) override;
    std::optional<VersionResource> GetVersionResource(const Text& path) override;
    std::uint32_t CreateDirectory(const Text& path) override;
    bool GetFreeSpace(const Text& directory, std::uint64_t& bytes) override;
    std::unique_ptr<AppendFile> OpenAppend(const Text& path, std::uint32_t& error) override;
    std::uint32_t CopyFile(const Text& from, const Text& to, bool failIfExists) override;
    std::uint32_t DeleteFile(const Text& path) override;
    std::uint32_t MoveFile(const Text& from, const Text& to) override;
    std::uint32_t MoveFileAtReboot(const Text& from, const Text& to, bool replace) override;
    std::uint32_t SetNormalAttributes(const Text& path) override;

    // Process
    Text GetCommandLine() override;
    bool GetVariable(const Text& name, Text& value) override;
    void SetVariable(const Text& name, const Text& value) override;
    Text GetCurrentDirectory() override;
    Text GetModulePath() override;
    Text GetFullPath(const Text& path) override;
    bool OpenConsole(std::uint32_t lines) override;
    // A program is a file of the machine holding JSON: {"exitCode": 2, "runsForever": false,
    // "deletes": ["C:\\..."]} (the files it deletes when it ends).
    std::uint32_t StartProcess(const Text& commandLine, const Text& workingDirectory,
                               std::uint32_t& process) override;
    std::uint32_t WaitProcess(std::uint32_t process, std::uint32_t milliseconds) override;
    bool GetExitCode(std::uint32_t process, std::uint32_t& code) override;
    void CloseProcess(std::uint32_t process) override;
    void PumpMessages() override {}

    // System
    VersionRecord GetVersionEx() override;
    std::uint32_t GetVersion() override;
    std::uint16_t GetNativeArchitecture() override;
    Text GetSystemDirectory() override;
    bool LoadKernel32() override;
    bool HasGetProductInfo() override;
    bool GetProductInfo(std::uint32_t major, std::uint32_t minor, std::uint32_t spMajor,
                        std::uint32_t spMinor, std::uint32_t& productType) override;
    bool IsServerR2() override;
    bool GetNtVersionNumbers(std::uint32_t& major, std::uint32_t& minor,
                             std::uint32_t& build) override;

    // Registry
    std::uint32_t OpenKey(std::uint32_t root, const Text& subKey, std::uint32_t access) override;
    std::uint32_t QueryValue(std::uint32_t root, const Text& subKey, const Text& name,
                             RegistryValue& out) override;
    std::uint32_t CreateKey(std::uint32_t root, const Text& subKey) override;
    std::uint32_t SetValue(std::uint32_t root, const Text& subKey, const Text& name,
                           const RegistryValue& value) override;

    // ServiceControl
    std::uint32_t OpenManager(std::uint32_t access) override;
    std::uint32_t EnumerateServices(std::uint32_t typeMask,
                                    std::vector<ServiceEntry>& out) override;
    std::uint32_t OpenService(const Text& name, std::uint32_t access) override;
    std::uint32_t QueryServiceConfig(const Text& name, ServiceConfig& out) override;

    // Devices
    std::uint32_t GetPresentDevices(const Text* classGuid, std::vector<DeviceRecord>& out) override;
    std::uint32_t GetHardwareIds(std::uint32_t instance, std::vector<Text>& out) override;
    std::uint32_t GetClassGuid(const Text& className, Text& guid) override;
    std::uint32_t CreateRootDevice(const Text& classGuid, const Text& name, const Text& infPath,
                                   std::uint32_t& instance) override;
    std::uint32_t BuildDriverList(std::uint32_t instance, std::uint32_t& drivers) override;
    std::uint32_t InstallDevice(std::uint32_t instance, bool& reboot) override;
    // machine.json "driverUpdates": {"<hardware id>": {"error": 0, "reboot": true}}; without an
    // entry an update succeeds for an id a present device has.
    std::uint32_t UpdateDriver(const Text& hardwareId, const Text& infPath, std::uint32_t flags,
                               bool& reboot) override;

    // Wmi
    std::int32_t InitializeCom() override;
    std::int32_t InitializeSecurity() override;
    std::int32_t CreateLocator() override;
    std::int32_t ConnectServer(const Text& nameSpace) override;
    std::int32_t SetProxyBlanket() override;
    std::int32_t ExecQuery(const Text& language, const Text& query) override;
    std::int32_t Next(std::uint32_t timeoutMs) override;
    std::int32_t Reset() override;
    std::int32_t GetString(const Text& property, Text& out) override;
    void Release() override;

    // Clock: a fake one when machine.json sets "clock" (it moves only when the plug-in sleeps or
    // waits), else the real one.
    LocalTime Now() override;
    std::uint64_t TickCount() override;
    void Sleep(std::uint32_t milliseconds) override;

    // CodePage (1252)
    std::string ToAnsi(const Text& text) override;
    Text FromAnsi(const std::string& bytes) override;

    // Setup
    std::shared_ptr<const InfFile> OpenInfFile(const Text& path, std::uint32_t& error) override;
    std::uint32_t InstallFromInfSection(const InfFile& inf, const Text& section,
                                        std::uint32_t flags, std::uint32_t root,
                                        const Text& relativeKey, const Text& sourceRoot) override;
    std::uint32_t InstallServicesFromInfSection(const InfFile& inf, const Text& section) override;

    // Installer: package databases are Windows Installer files read and written through libmsi. A
    // read-only handle changes nothing; a transacted one writes into the file on commit only. A
    // file over kMaxPackageBytes, or not a Windows Installer database, does not open. An install
    // plays the package's own tables:
    //   SimOutcome    (Action "INSTALL" or "REMOVE", ReturnCode): the answer (0 without a row)
    //   SimStatusFile (Action, Data): report.file, written into CURRENTDIR whatever the answer
    //   SimFile       (File, Target, Data): placed by a success, deleted by a removal; Target is
    //                 a formatted path ("[System64Folder]drivers\zkt.sys")
    // REMOVE=ALL in the property text is a removal. Every install and commit is journalled.
    static constexpr std::uint64_t kMaxPackageBytes = 0x80000000u;
    std::uint32_t OpenDatabase(const Text& path, int persist, std::uint32_t& database) override;
    std::uint32_t OpenView(std::uint32_t database, const Text& sql, std::uint32_t& view) override;
    std::uint32_t ExecuteView(std::uint32_t view) override;
    std::uint32_t FetchRecord(std::uint32_t view, std::uint32_t& record) override;
    std::uint32_t GetRecordString(std::uint32_t record, std::uint32_t field, std::size_t capacity,
                                  Text& out) override;
    std::uint32_t CommitDatabase(std::uint32_t database) override;
    std::uint32_t CloseView(std::uint32_t view) override;
    std::uint32_t CloseHandle(std::uint32_t handle) override;
    std::uint32_t SetInternalUi(std::uint32_t level) override;
    std::uint32_t InstallProduct(const Text& package, const Text& properties) override;

    // Shell: machine.json "shell": {"result": 42}.
    std::intptr_t Execute(const Text& verb, const Text& file, const Text& parameters,
                          const Text& directory, int show) override;

    // Writes the registry and the devices back into machine.json.
    void Persist();
    // Notes a file operation scheduled for the next reboot in machine.json.
    void RecordPendingRename(const Text& from, const Text& to);

private:
    struct Json;  // machine.json as loaded, kept to be written back (SimMachine.cpp)
    // The Windows Installer's open handles (SimInstaller.cpp).
    struct Msi;
    struct MsiDeleter {
        void operator()(Msi* msi) const;
    };
    static std::unique_ptr<Msi, MsiDeleter> NewMsi();
    struct Program {
        std::uint32_t exitCode = 0;
        bool forever = false, ended = false;
        std::vector<Text> deletes;
    };

    void Load();
    const SimRegistryKey* FindKey(const Text& subKey) const;
    // The marks ("in-use", "denied") of a file, by its Windows path.
    bool HasMark(const Text& path, const char* mark);

    std::string folder_;
    std::string loadError_;
    std::unique_ptr<Json> json_;
    Host host_;

    // machine.json, as compiled.
    VersionRecord version_;
    std::optional<VersionRecord> versionEx_;
    std::uint16_t architecture_ = kArchitectureAmd64;
    std::uint32_t productType_ = 0;
    bool r2_ = false;
    std::uint32_t ntBuildFlags_ = 0xF0000000u;
    bool kernel32_ = true, getProductInfo_ = true, ntVersionNumbers_ = true;
    std::map<Text, std::pair<Text, Text>> environment_;  // lower-case name -> (name, value)
    Text systemDirectory_ = u"C:\\Windows\\system32";
    std::map<char16_t, std::uint64_t> freeSpace_;  // drive letter -> bytes
    std::optional<Text> commandLine_, modulePath_;
    std::map<Text, std::vector<std::string>> fileMarks_;  // lower-case Windows path -> marks
    std::map<Text, SimRegistryKey> registry_;             // lower-case key path -> key
    std::vector<SimDevice> devices_;
    SimWmi wmiConfig_;
    struct DriverUpdate {
        std::uint32_t error = 0;
        bool reboot = false;
    };
    std::map<Text, DriverUpdate> driverUpdates_;  // lower-case hardware id -> scripted answer
    bool installDeviceReboot_ = false;
    std::vector<SimFailure> failures_;
    bool fakeClock_ = false;
    LocalTime clockStart_;
    std::uint64_t fakeTicks_ = 0;

    // WMI query state.
    bool wmiQueried_ = false;
    int wmiCursor_ = -1;

    std::unique_ptr<Msi, MsiDeleter> msi_;
    std::map<std::uint32_t, std::unique_ptr<Program>> programs_;
    std::uint32_t nextProgram_ = 1;
};

// Installs a machine for the current scope: WinHost::Current() answers it until the scope ends.
class ScopedMachine {
public:
    explicit ScopedMachine(const std::string& folder);
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;
    SimMachine& Machine() { return *machine_; }

private:
    std::unique_ptr<SimMachine> machine_;
    SimMachine* previous_;
};

}  // namespace WinHost
