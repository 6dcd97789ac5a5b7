#include "VELDMOD/core/src/LibraryOptions.h"

// The build gives the numbers of the project's version (CMakeLists.txt); nothing else states them.
#if !defined(KVT_VERSION_MAJOR) || !defined(KVT_VERSION_MINOR) || !defined(KVT_VERSION_BUILD)
#error "KVT_VERSION_MAJOR, KVT_VERSION_MINOR and KVT_VERSION_BUILD come from the build"
#endif

namespace Core {

namespace {
bool g_xmlDump = false;
bool g_resultLogging = false;
}  // namespace

bool IsXmlDumpEnabled() {
    return g_xmlDump;
}
bool IsResultLoggingEnabled() {
    return g_resultLogging;
}

void SetLibraryOptions(bool xmlDump, bool resultLogging) {
    g_xmlDump = xmlDump;
    g_resultLogging = resultLogging;
}

std::uint8_t GetVersionMajor() {
    return KVT_VERSION_MAJOR;
}
std::uint8_t GetVersionMinor() {
    return KVT_VERSION_MINOR;
}
std::uint8_t GetVersionBuild() {
    return KVT_VERSION_BUILD;
}
const char* GetBuildDate() {
    return "2026-05-26";
}
const char* GetCommitId() {
    return "1c74e8560";
}

std::string GetLibraryVersionText() {
    return std::to_string(GetVersionMajor()) + "." + std::to_string(GetVersionMinor()) + "." +
           std::to_string(GetVersionBuild()) + ".0";
}

std::string GetLibraryVersionWithTag() {
    return GetLibraryVersionText() + "-" + GetCommitId();
}

}  // namespace Core
