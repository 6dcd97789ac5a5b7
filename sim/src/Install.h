// Back-end selection for the simulator: the library's start-up calls InstallFromEnvironment, which
// reads KVT_PLATFORM and, for "sim" (the default configuration) or "sim:<file.json>" (that one),
// loads a machine and installs it as the process's platform services (its DeviceIo, device tree,
// volumes, firmware tables, hardware registry keys and driver files; settings are kept in
// Platform::DefaultSettingsDirectory()). The machine
// lives until the process ends. platform/ knows nothing of this; the dependency runs one way.
//
// Thread-safety: meant for start-up, before commands run; calls are serialised.
#pragma once

#include <string>

namespace sim {

class Machine;

struct InstallResult {
    bool requested = false;  // KVT_PLATFORM names the simulator
    bool installed = false;  // a machine is installed
    std::string error;       // why loading failed (file, JSON path, what)
};

// Installs the simulator when KVT_PLATFORM is "sim" or "sim:<file>"; any other value (or none)
// leaves the services alone.
InstallResult InstallFromEnvironment();
// The same for a given KVT_PLATFORM value.
InstallResult InstallForPlatform(const std::string& platform);
// The machine installed by the functions above; null when none is.
Machine* InstalledMachine();
// Where the default configuration is: beside the library ("<libdir>/kvt-sim/default.json") when
// installed, else sim/configs/default.json of the source tree.
std::string DefaultConfigurationPath();

}  // namespace sim
