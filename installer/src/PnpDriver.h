// CWin2000PnPDriver: updates the driver of a set of hardware ids from a package's INF, after
// copying the INF and the files it names into the local driver store
// %SystemRoot%\ZKTSYSTEM\pnpdrvs.
#pragma once

#include <cstdint>
#include <vector>

#include "installer/src/Str.h"

class CWin2000PnPDriver {
public:
    // Update's answers.
    static constexpr int kUpdated = 0;
    static constexpr int kNothingToInstall = 1;
    static constexpr int kStoreFailed = 2;
    static constexpr int kDeviceFailed = 4;

    CWin2000PnPDriver(const char16_t* infFile, int force);
    virtual ~CWin2000PnPDriver() = default;

    void AddHardwareId(const char16_t* id);
    // Adds a file and its compressed form (the extension's last character an underscore, or
    // "_" or "._" appended); an empty or known name changes nothing.
    void AddFile(const char16_t* name);
    // The INF (from the plug-in's directory), its catalogs and the files its CopyFiles lists
    // name, copied from the current directory into `store`: 1 when each file (or its compressed
    // form) was there and copied.
    int CollectFiles(const char16_t* store);
    // 0 every id updated, 1 nothing to install, 2 the driver store could not be filled, 4 an
    // update failed.
    int Update(int noOverwrite, int otherDriverFound);
    int RebootFlag() const { return reboot_; }

    const std::vector<CStr>& HardwareIds() const { return hardwareIds_; }
    const std::vector<CStr>& Files() const { return files_; }
    // %SystemRoot%\ZKTSYSTEM\pnpdrvs.
    static CStr StoreDirectory();

private:
    std::vector<CStr> hardwareIds_;
    std::vector<CStr> files_;  // each name followed by its compressed form
    CStr infFile_;
    int reboot_ = 0;
    int force_ = 1;
};
