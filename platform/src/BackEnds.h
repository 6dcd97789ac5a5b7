// Back ends of the platform services, chosen by name at start-up. A back end (the simulator, later
// the real system) registers an installer under a name from a static initialiser of its library, so
// no product code names one. InstallFromEnvironment reads KVT_PLATFORM, "<name>" or
// "<name>:<argument>", and hands the argument to that installer, which installs its services with
// Services::Install; unset or empty installs nothing and the defaults of Services.h serve.
// Thread-safety: any thread may register or install; an installer runs outside the registry's lock
// and serialises its own work. Both are meant for start-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct BackEndResult {
    bool requested = false;  // the value names a back end (or names one that is not there)
    bool installed = false;  // the back end installed its services
    std::string error;       // why nothing was installed although requested
};

// Called with the whole KVT_PLATFORM value ("sim", "sim:/path/config.json").
using BackEndInstaller = std::function<BackEndResult(const std::string& value)>;

// Registers `installer` for values "<name>" and "<name>:..."; false (nothing changes) when the name
// is empty, holds ':' or is registered already.
bool RegisterBackEnd(const std::string& name, BackEndInstaller installer);
// The registered names, in registration order.
std::vector<std::string> BackEndNames();

// Hands `value` to the back end it names. Empty: nothing requested. A name nobody registered:
// requested, not installed, and an error naming the value and the registered back ends.
BackEndResult InstallBackEnd(const std::string& value);
// The same for the process's KVT_PLATFORM.
BackEndResult InstallFromEnvironment();

}  // namespace Platform
