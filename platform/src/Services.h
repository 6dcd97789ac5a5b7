// The process-wide platform services the library calls instead of the operating system: device I/O,
// clock, configuration manager, volumes, firmware tables, registry, files, named locks, identity,
// randomness.
// Until Services::Install, defaults that find nothing serve: opens fail with ERROR_FILE_NOT_FOUND,
// the real clock, no interfaces, volumes, firmware tables or driver files, a SettingsRegistry
// without hardware keys in DefaultSettingsDirectory(), the system's named locks
// (kDefaultLockDirectory), identity and random source.
// Services are not owned: the installer keeps one alive while installed. Accessors may be called
// from any thread (pointers switch atomically); Install and ScopedServices (a test's overrides) are
// for start-up and tests only.
#pragma once

namespace Platform {

class DeviceIo;
class Clock;
class ConfigManager;
class Volumes;
class Firmware;
class Registry;
class Files;
class NamedLock;
class Identity;
class RemovableMedia;
class Random;

// A set of services; a null member means "keep the current one".
struct ServiceSet {
    DeviceIo* deviceIo = nullptr;
    Clock* clock = nullptr;
    ConfigManager* configManager = nullptr;
    Volumes* volumes = nullptr;
    Firmware* firmware = nullptr;
    Registry* registry = nullptr;
    Files* files = nullptr;
    NamedLock* namedLock = nullptr;
    Identity* identity = nullptr;
    RemovableMedia* removableMedia = nullptr;
    Random* random = nullptr;
};

class Services {
public:
    static DeviceIo& GetDeviceIo();
    static Clock& GetClock();
    static ConfigManager& GetConfigManager();
    static Volumes& GetVolumes();
    static Firmware& GetFirmware();
    static Registry& GetRegistry();
    static Files& GetFiles();
    static NamedLock& GetNamedLock();
    static Identity& GetIdentity();
    static RemovableMedia& GetRemovableMedia();
    static Random& GetRandom();
    // The currently installed services (null members: defaults in use).
    static ServiceSet Current();
    // Installs the non-null members of `set`.
    static void Install(const ServiceSet& set);
    // Returns every service to its default.
    static void Reset();
};

// Overrides services for the lifetime of the object and restores the previous ones after it.
class ScopedServices {
public:
    explicit ScopedServices(const ServiceSet& overrides);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    ServiceSet previous_;
};

// The device I/O that serves when no back end is installed: every open fails with
// ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND for an empty path), every I/O control with
// ERROR_INVALID_HANDLE.
DeviceIo& NullDeviceIo();

// The real clock (std::this_thread::sleep_for, system_clock, steady_clock).
Clock& SystemClock();

// The defaults of the other services (see above).
ConfigManager& NullConfigManager();
Volumes& NullVolumes();
Firmware& NullFirmware();
Registry& DefaultRegistry();
Files& NullFiles();
NamedLock& SystemNamedLock();
Identity& SystemIdentityService();

}  // namespace Platform
