#include "LIBKVTCOMMON/src/Version.h"

#include "VELDMOD/core/src/LibraryOptions.h"

namespace KVTCOMMON {

std::string GetVersionString() {
    return Core::GetLibraryVersionText() + " " + Core::GetBuildDate();
}

}  // namespace KVTCOMMON
