// The application's version text, as the browser pages and the log show it.
//
// GetVersionString: the library version (Core::GetLibraryVersionText, "major.minor.build.0"), a
// blank and the build date. Thread-safety: may be called from any thread.
#pragma once

#include <string>

namespace KVTCOMMON {

std::string GetVersionString();

}  // namespace KVTCOMMON
