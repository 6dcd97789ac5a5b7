// Small value classes over the system facilities the checks and installers use: a file's version
// data, one registry key, the service control manager, one service and a WMI query. Each is made
// on the stack, releases what it opened when destroyed, reports failure as 0 and never throws.
#pragma once

#include <cstdint>

#include "installer/src/Str.h"

class FileVersionInfo : public CStr {
public:
    FileVersionInfo(std::uint32_t productHigh, std::uint32_t productLow, std::uint32_t fileHigh,
                    std::uint32_t fileLow, std::uint32_t timeHigh, std::uint32_t timeLow,
                    const char16_t* company, std::uint32_t word, std::uint32_t size);
    // A path without a drive ("x:") is taken relative to the plug-in's directory. Loads at once.
    explicit FileVersionInfo(const char16_t* path);

    // 1 when the version resource was read; the size and time are stored even without one.
    int Load();
    bool Equal(const FileVersionInfo& other) const;
    bool Newer(const FileVersionInfo& other) const;
    bool HasData() const;
    // "a.b.c.d" of the file version when the object has data, else empty.
    CStr VersionText() const;

    const CStr& ProductVersionText() const { return productVersionText_; }
    const CStr& CompanyName() const { return companyName_; }
    const CStr& InternalName() const { return internalName_; }
    const CStr& DateText() const { return dateText_; }
    const CStr& TimeText() const { return timeText_; }
    std::uint32_t FileVersionHigh() const { return fileHigh_; }
    std::uint32_t FileVersionLow() const { return fileLow_; }
    std::uint32_t Size() const { return size_; }

private:
    CStr productVersionText_, fileVersionText_, companyName_, internalName_, dateText_, timeText_;
    std::uint32_t fileHigh_ = 0, fileLow_ = 0, productHigh_ = 0, productLow_ = 0;
    std::uint32_t timeHigh_ = 0, timeLow_ = 0;
    std::uint32_t word_ = 0;
    std::uint32_t size_ = 0;
};

class RegistryKey {
public:
    RegistryKey(std::uint32_t root, const char16_t* subKey);
    RegistryKey(const char16_t* machine, const char16_t* subKey);
    explicit RegistryKey(const char16_t* subKey);
    ~RegistryKey() { Close(); }

    void SetAccess(std::uint32_t access) { access_ = access; }
    int Open();
    void Close() { open_ = false; }
    int Exists();
    int ReadDword(const char16_t* valueName, std::uint32_t& out);
    int ReadString(const char16_t* valueName, CStr& out);

private:
    std::uint32_t root_;
    bool open_ = false;
    CStr machine_;
    CStr subKey_;
    std::uint32_t access_ = 0xF003F;
};

class ServiceManager {
public:
    explicit ServiceManager(const char16_t* machine = nullptr) : machine_(machine) {}
    ~ServiceManager() { Close(); }
    int Open();
    void Close() { open_ = false; }
    bool IsOpen() const { return open_; }
    std::uint32_t LastError() const { return lastError_; }

    // The executable of an installed Win32 service or driver whose configured path contains
    // `fileName` (case kept) and names an existing file, expanded; 1 when found.
    int FindDriverPathInServices(const char16_t* fileName, CStr& out);

private:
    bool open_ = false;
    CStr machine_;
    std::uint32_t lastError_ = 0;
};

// A service's configured binary path in environment form: a leading "\SystemRoot" becomes
// "%systemroot%" and a path without a drive or root, which the system resolves below the Windows
// directory, gets "%systemroot%\" in front; other paths stay as they are.
CStr ServicePathForm(const CStr& configured);

class ServiceInfo : public CStr {
public:
    explicit ServiceInfo(const char16_t* name);
    int OpenService();
    int Exists();
    int Disabled();
    int MarkedForRemoval();
    int LegacyEnumKeyExists();
    int RootEnumKeyExists();

private:
    CStr machine_;
    bool serviceOpen_ = false;
    ServiceManager manager_;
};

class WmiQuery {
public:
    // How long the plug-in waits for WMI's answer before it counts as none.
    static constexpr std::uint32_t kTimeLimitMs = 30000;

    WmiQuery();
    ~WmiQuery();
    WmiQuery(const WmiQuery&) = delete;
    WmiQuery& operator=(const WmiQuery&) = delete;

    int Connect(const char16_t* nameSpace);
    int Query(const char16_t* className);
    // The string property of every result object (the last one's value is kept); 0 when a read
    // fails or no answer came within the time limit.
    int ReadProperty(const char16_t* name, CStr& out);
    // 1 when the computer's model (Win32_ComputerSystem.Model) equals `model`, trailing white
    // space dropped on both sides, case ignored.
    int ModelMatches(const char16_t* model);
    std::uint32_t ErrorCode() const { return errorCode_; }
    const CStr& ErrorText() const { return errorText_; }

private:
    void Fail();

    bool com_ = false, connected_ = false, queried_ = false;
    std::uint32_t errorCode_ = 0;
    CStr errorText_;
    CStr value_;
};
