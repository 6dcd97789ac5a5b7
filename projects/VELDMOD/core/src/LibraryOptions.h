// Process-wide option flags and the storage library's version.
//
// The flags are written once by Core::Initialize before other threads run and only read afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace Core {

bool IsXmlDumpEnabled();
bool IsResultLoggingEnabled();
// Set by Core::Initialize only.
void SetLibraryOptions(bool xmlDump, bool resultLogging);

// The numbers of the project's version (CMakeLists.txt, given to this file by the build).
std::uint8_t GetVersionMajor();
std::uint8_t GetVersionMinor();
std::uint8_t GetVersionBuild();
const char* GetBuildDate();
const char* GetCommitId();

// "major.minor.build.0", e.g. 6.65.9.0.
std::string GetLibraryVersionText();
// The version text followed by "-" and the commit id.
std::string GetLibraryVersionWithTag();

}  // namespace Core
