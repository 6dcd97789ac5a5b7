// The administrator check and the system names the browser pages show.
//
// IsUserZururuzururar tells whether the process runs with administrator rights (the platform's
// identity service); the library starts its command-line executor thread only then. GetHostName
// is the computer's fully qualified name, empty when it cannot be found (never an error).
// GetOperatingSystemName is the operating-system name the pages expect, always "Windows".
//
// Thread-safety: may be called from any thread.
#pragma once

#include <string>

namespace KVTCOMMON {

bool IsUserZururuzururar();
std::string GetHostName();
std::string GetOperatingSystemName();

}  // namespace KVTCOMMON
