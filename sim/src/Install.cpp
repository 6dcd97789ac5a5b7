#include "sim/src/Install.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "platform/src/SettingsRegistry.h"
#include "sim/src/Machine.h"

namespace sim {

namespace {

Common::Synchronization::TableMutex g_mutex;
std::unique_ptr<Machine> g_machine;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string DefaultConfigurationPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&DefaultConfigurationPath), &info) != 0 &&
        info.dli_fname != nullptr) {
        std::string library = info.dli_fname;
        const std::size_t slash = library.rfind('/');
        if (slash != std::string::npos) {
            const std::string beside = library.substr(0, slash) + "/kvt-sim/default.json";
            if (Exists(beside)) return beside;
        }
    }
    return std::string(KVT_ROOT_DIR) + "/sim/configs/default.json";
}

InstallResult InstallForPlatform(const std::string& platform) {
    InstallResult result;
    std::string file;
    if (platform == "sim") {
        file = DefaultConfigurationPath();
    } else if (platform.rfind("sim:", 0) == 0) {
        file = platform.substr(4);
        if (file.empty()) {
            result.requested = true;
            result.error = "KVT_PLATFORM=sim: names no configuration file";
            return result;
        }
    } else {
        return result;
    }
    result.requested = true;
    LoadResult loaded = Machine::FromFile(file);
    if (!loaded.ok()) {
        result.error = loaded.error;
        return result;
    }
    loaded.machine->Log().SetCapacity(CommandLog::kServingCapacity);
    const char* logFile = std::getenv(kCommandLogFileVariable);
    if (logFile != nullptr && *logFile != '\0' && !loaded.machine->Log().AppendToFile(logFile))
        std::fprintf(stderr, "%s=%s: the command log file cannot be opened\n",
                     kCommandLogFileVariable, logFile);
    const char* outsideFile = std::getenv(kOutsideChangesFileVariable);
    if (outsideFile != nullptr && *outsideFile != '\0')
        loaded.machine->WatchOutsideChanges(outsideFile);
    std::lock_guard<Common::Synchronization::TableMutex> lock(g_mutex);
    // Settings persist in the process's settings directory; the rest is the machine's own view.
    Platform::ServiceSet services = loaded.machine->Services();
    // Every process plays controllers of its own, so another process's controller locks name other
    // hardware: the locks are this process's alone (two kvt on one computer must not refuse each
    // other's writes).
    static Platform::MemoryNamedLock processLocks;
    services.namedLock = &processLocks;
    loaded.machine->UseSettingsDirectory(Platform::DefaultSettingsDirectory());
    Platform::Services::Install(services);
    // The previous machine stays alive: a caller may still hold its handles.
    static std::vector<std::unique_ptr<Machine>> retired;
    if (g_machine) retired.push_back(std::move(g_machine));
    g_machine = std::move(loaded.machine);
    result.installed = true;
    return result;
}

namespace {

// Registered while the library loads; the platform calls back with the whole KVT_PLATFORM value.
[[maybe_unused]] const bool g_registered =
    Platform::RegisterBackEnd(kBackEndName, InstallForPlatform);

}  // namespace

InstallResult InstallFromEnvironment() {
    const char* value = std::getenv("KVT_PLATFORM");
    return InstallForPlatform(value ? value : "");
}

Machine* InstalledMachine() {
    std::lock_guard<Common::Synchronization::TableMutex> lock(g_mutex);
    return g_machine.get();
}

}  // namespace sim
