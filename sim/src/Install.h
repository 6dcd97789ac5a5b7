// Back-end selection for the simulator: it registers under "sim" with the platform's back-end
// registry as the process starts, so InstallFromEnvironment picks it for KVT_PLATFORM "sim" (the
// default configuration) or "sim:<file.json>"; tests call the functions below to pick a machine
// without the environment. Installing loads a machine and installs it as the process's platform
// services (DeviceIo, device tree, volumes, firmware tables, hardware keys, driver files; settings
// in DefaultSettingsDirectory()); it lives until the process ends. platform/ knows nothing of the
// simulator.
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
// Names the file another program's changes to the machine are appended to (OutsideChanges.h).
inline constexpr const char* kOutsideChangesFileVariable = "KVT_SIM_OUTSIDE";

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
