// Windows Installer packages for the tests, built with libmsi from tables given in code: the
// Property table, and the tables the simulated Windows Installer plays an install from
// (SimOutcome, SimStatusFile, SimFile; see installer/winhost/SimMachine.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvinst::test {

struct MsiTables {
    // Without a Property table when absent.
    std::optional<std::vector<std::pair<std::string, std::string>>> properties =
        std::vector<std::pair<std::string, std::string>>{
            {"ProductCode", "{6B1E5C2A-3F4D-4E8B-9A71-2C5D8E0F1A34}"}, {"ProductName", "Zkt"}};
    struct Outcome {
        std::string action;  // "INSTALL" or "REMOVE"
        int returnCode = 0;
        std::optional<std::string> statusFile;  // report.file's bytes; none: not written
    };
    std::vector<Outcome> outcomes;
    struct File {
        std::string key, target, data;
    };
    std::vector<File> files;
};

// A package whose install answers `returnCode` and writes `statusFile`, and whose removal
// answers 0.
MsiTables PackageTables(int returnCode, std::optional<std::string> statusFile);

// Writes the package database to `hostPath` (replacing a file there); false when the library
// refused a step.
bool WriteMsi(const std::string& hostPath, const MsiTables& tables);

// The value of a property in the Property table of the database at `hostPath`; none when the
// database, the table or the row is missing.
std::optional<std::string> ReadMsiProperty(const std::string& hostPath, const std::string& name);

}  // namespace corvinst::test
