#include "platform/src/Services.h"

#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/src/Clock.h"
#include "platform/src/ConfigManager.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/Files.h"
#include "platform/src/Firmware.h"
#include "platform/src/Identity.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Random.h"
#include "platform/src/RemovableMedia.h"
#include "platform/src/SettingsRegistry.h"
#include "platform/src/Volumes.h"
#include "platform/src/WinErrors.h"

namespace Platform {

std::tm Clock::LocalTime() {
    const std::time_t t = std::chrono::system_clock::to_time_t(Now());
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

bool ConfigManager::FindInterfaceOfInstance(InterfaceClass cls, const std::string& instanceId,
                                            std::string& interfacePath) {
    for (const std::string& path : PresentInterfaces(cls)) {
        std::string id;
        if (!InterfaceInstanceId(path, id)) continue;
        if (strcasecmp(id.c_str(), instanceId.c_str()) == 0) {
            interfacePath = path;
            return true;
        }
    }
    return false;
}

bool ConfigManager::NodeText(DevNode node, NodeProperty property, std::string& value) {
    std::vector<std::string> values;
    if (!NodeStrings(node, property, values) || values.empty()) return false;
    value = values.front();
    return true;
}

namespace {

class NoBackEndDeviceIo final : public DeviceIo {
public:
    OpenResult Open(const std::string& path, Access) override {
        return OpenResult{kInvalidHandle, path.empty() ? kErrorPathNotFound : kErrorFileNotFound};
    }
    void Close(Handle) override {}
    bool IoControl(Handle, std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t,
                   std::uint32_t& returned, std::uint32_t& error) override {
        returned = 0;
        error = kErrorInvalidHandle;
        return false;
    }
};

class RealClock final : public Clock {
public:
    void SleepMilliseconds(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point SteadyNow() override {
        return std::chrono::steady_clock::now();
    }
};

class NoConfigManager final : public ConfigManager {
public:
    std::vector<std::string> PresentInterfaces(InterfaceClass) override { return {}; }
    bool InterfaceInstanceId(const std::string&, std::string&) override { return false; }
    bool LocateNode(const std::string&, DevNode&) override { return false; }
    bool NodeStrings(DevNode, NodeProperty, std::vector<std::string>&) override { return false; }
    bool NodeUiNumber(DevNode, std::uint32_t&) override { return false; }
    bool Parent(DevNode, DevNode&) override { return false; }
    bool FirstChild(DevNode, DevNode&) override { return false; }
    bool NextSibling(DevNode, DevNode&) override { return false; }
    std::vector<DevNode> AllNodes() override { return {}; }
};

class NoVolumes final : public Volumes {
public:
    std::vector<std::string> VolumeNames() override { return {}; }
    bool MountPoints(const std::string&, std::vector<std::string>&, std::uint32_t& error) override {
        error = kErrorFileNotFound;
        return false;
    }
};

class NoFirmware final : public Firmware {
public:
    std::uint32_t GetSystemFirmwareTable(std::uint32_t, std::uint32_t, void*,
                                         std::uint32_t) override {
        return 0;
    }
};

}  // namespace

std::string Files::ProgramFolder() {
    const char* programFiles = std::getenv("ProgramFiles");
    if (programFiles != nullptr && *programFiles != '\0') return programFiles;
    const char* systemDrive = std::getenv("SystemDrive");
    if (systemDrive != nullptr) return std::string(systemDrive) + "/Program Files";
    return std::string();
}

namespace {

class NoFiles final : public Files {
public:
    std::string DriverDirectory() override { return std::string(); }
    bool ReadVersionResource(const std::string&, FileVersionInfo&) override { return false; }
};

std::atomic<DeviceIo*> g_deviceIo{nullptr};
std::atomic<Clock*> g_clock{nullptr};
std::atomic<ConfigManager*> g_configManager{nullptr};
std::atomic<Volumes*> g_volumes{nullptr};
std::atomic<Firmware*> g_firmware{nullptr};
std::atomic<Registry*> g_registry{nullptr};
std::atomic<Files*> g_files{nullptr};
std::atomic<NamedLock*> g_namedLock{nullptr};
std::atomic<Identity*> g_identity{nullptr};
std::atomic<RemovableMedia*> g_removableMedia{nullptr};
std::atomic<Random*> g_random{nullptr};

template <typename T>
T& Pick(const std::atomic<T*>& slot, T& fallback) {
    T* p = slot.load(std::memory_order_acquire);
    return p ? *p : fallback;
}

template <typename T>
void Put(std::atomic<T*>& slot, T* value, bool onlyWhenSet) {
    if (value || !onlyWhenSet) slot.store(value, std::memory_order_release);
}

void Store(const ServiceSet& set, bool onlyWhenSet) {
    Put(g_deviceIo, set.deviceIo, onlyWhenSet);
    Put(g_clock, set.clock, onlyWhenSet);
    Put(g_configManager, set.configManager, onlyWhenSet);
    Put(g_volumes, set.volumes, onlyWhenSet);
    Put(g_firmware, set.firmware, onlyWhenSet);
    Put(g_registry, set.registry, onlyWhenSet);
    Put(g_files, set.files, onlyWhenSet);
    Put(g_namedLock, set.namedLock, onlyWhenSet);
    Put(g_identity, set.identity, onlyWhenSet);
    Put(g_removableMedia, set.removableMedia, onlyWhenSet);
    Put(g_random, set.random, onlyWhenSet);
}

}  // namespace

void DeviceIo::Pace(std::uint32_t milliseconds) {
    Services::GetClock().SleepMilliseconds(milliseconds);
}

DeviceIo& NullDeviceIo() {
    static NoBackEndDeviceIo io;
    return io;
}

Clock& SystemClock() {
    static RealClock clock;
    return clock;
}

ConfigManager& NullConfigManager() {
    static NoConfigManager cm;
    return cm;
}

Volumes& NullVolumes() {
    static NoVolumes volumes;
    return volumes;
}

Firmware& NullFirmware() {
    static NoFirmware firmware;
    return firmware;
}

Registry& DefaultRegistry() {
    static SettingsRegistry* registry = new SettingsRegistry(DefaultSettingsDirectory());
    return *registry;
}

Files& NullFiles() {
    static NoFiles files;
    return files;
}

NamedLock& SystemNamedLock() {
    static FileNamedLock lock;
    return lock;
}

Identity& SystemIdentityService() {
    static SystemIdentity identity;
    return identity;
}

DeviceIo& Services::GetDeviceIo() {
    return Pick(g_deviceIo, NullDeviceIo());
}
Clock& Services::GetClock() {
    return Pick(g_clock, SystemClock());
}
ConfigManager& Services::GetConfigManager() {
    return Pick(g_configManager, NullConfigManager());
}
Volumes& Services::GetVolumes() {
    return Pick(g_volumes, NullVolumes());
}
Firmware& Services::GetFirmware() {
    return Pick(g_firmware, NullFirmware());
}
Registry& Services::GetRegistry() {
    Registry* r = g_registry.load(std::memory_order_acquire);
    return r ? *r : DefaultRegistry();
}
Files& Services::GetFiles() {
    return Pick(g_files, NullFiles());
}
NamedLock& Services::GetNamedLock() {
    return Pick(g_namedLock, SystemNamedLock());
}
Identity& Services::GetIdentity() {
    return Pick(g_identity, SystemIdentityService());
}

RemovableMedia& Services::GetRemovableMedia() {
    static LinuxRemovableMedia media;
    return Pick(g_removableMedia, static_cast<RemovableMedia&>(media));
}

Random& Services::GetRandom() {
    return Pick(g_random, SystemRandom());
}

ServiceSet Services::Current() {
    return ServiceSet{g_deviceIo.load(std::memory_order_acquire),
                      g_clock.load(std::memory_order_acquire),
                      g_configManager.load(std::memory_order_acquire),
                      g_volumes.load(std::memory_order_acquire),
                      g_firmware.load(std::memory_order_acquire),
                      g_registry.load(std::memory_order_acquire),
                      g_files.load(std::memory_order_acquire),
                      g_namedLock.load(std::memory_order_acquire),
                      g_identity.load(std::memory_order_acquire),
                      g_removableMedia.load(std::memory_order_acquire),
                      g_random.load(std::memory_order_acquire)};
}

void Services::Install(const ServiceSet& set) {
    Store(set, true);
}

void Services::Reset() {
    Store(ServiceSet{}, false);
}

ScopedServices::ScopedServices(const ServiceSet& overrides) : previous_(Services::Current()) {
    Services::Install(overrides);
}

ScopedServices::~ScopedServices() {
    // Restore exactly what was there, defaults (null) included.
    Store(previous_, false);
}

}  // namespace Platform
