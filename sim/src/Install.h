// Back-end selection for the simulator. The simulator registers itself with the platform's
// back-end registry (platform/src/BackEnds.h) under "sim" while the process starts, so
// Platform::InstallFromEnvironment picks it when KVT_PLATFORM is "sim" (the default
// configuration) or "sim:<file.json>" (that one). The library's start-up (KVTCLIENT::Initialize)
// installs the back end KVT_PLATFORM names that way; tests call the functions below directly, to
// pick a machine of their own without the environment. Installing loads a machine and installs
// it as the process's platform services (its DeviceIo, device tree, volumes, firmware tables,
// hardware registry keys and driver files; settings are kept in
// Platform::DefaultSettingsDirectory()). The machine lives until the process ends. platform/
// knows nothing of the simulator; the dependency runs one way.
//
// Thread-safety: meant for start-up, before commands run; calls are serialised.
#pragma once

#include <string>

#include "platform/src/BackEnds.h"

namespace sim {

class Machine;

// requested: the value names the simulator; installed: a machine is installed; error: why loading
// failed (file, JSON path, what).
using InstallResult = Platform::BackEndResult;

// With this variable set, an installed machine also appends its command log, one line per
// record, to the file it names (CommandLog::AppendToFile).
inline constexpr const char* kCommandLogFileVariable = "KVT_SIM_LOG";

// The name the simulator registers under.
inline constexpr const char* kBackEndName = "sim";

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
