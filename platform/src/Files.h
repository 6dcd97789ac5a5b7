// Files: where the drivers live and the version resource of a file (its translations and the
// string tables under "\StringFileInfo\<language><code page>").
//
// Thread-safety: implementations must accept calls from several threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// A file's version resource.
struct FileVersionInfo {
    // "\VarFileInfo\Translation": (language, code page) pairs in order.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
    // String tables by "%04X%04X" of language and code page: name ("FileVersion") -> value.
    std::map<std::string, std::map<std::string, std::string>> strings;
};

class Files {
public:
    virtual ~Files() = default;

    // The driver directory, without a trailing separator (e.g. "C:\Windows\system32\drivers").
    virtual std::string DriverDirectory() = 0;
    // The version resource of a file; false when the file or its resource is absent.
    virtual bool ReadVersionResource(const std::string& path, FileVersionInfo& info) = 0;
    // The system's program folder, without a trailing separator: the environment's
    // "ProgramFiles", else "SystemDrive" followed by "/Program Files"; empty without either.
    virtual std::string ProgramFolder();
};

}  // namespace Platform
