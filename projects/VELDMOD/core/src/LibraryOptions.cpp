#include "VELDMOD/core/src/LibraryOptions.h"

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
    return 6;
}
std::uint8_t GetVersionMinor() {
    return 65;
}
std::uint8_t GetVersionBuild() {
    return 9;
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
