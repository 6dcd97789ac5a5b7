// The machine configuration: a JSON text (sim/README.md) describing what an administrator would see
// (adapters, drives by bay or phy, logical drives by level and drive set, spares, enclosures),
// compiled into the firmware state of Model.h (drive indexes, LOGICAL_DRIVE_CONFIG images; arrays
// follow from shared drive sets) and the fault rules of its "faults" list.
// A malformed configuration gives one error text naming the source, the JSON pointer
// ("/controllers/0/drives/3/gb") and what is wrong; nothing is half built, no exception leaves. No
// shared state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/src/Faults.h"
#include "sim/src/Model.h"

namespace sim {

struct CompiledConfiguration {
    std::unique_ptr<Hardware> hardware;  // null on error
    std::vector<FaultRule> faults;
    std::string error;  // "<source>: <json path>: <what>"
};

// Compiles a configuration text; `source` names it in errors (a file name).
CompiledConfiguration CompileConfiguration(const std::string& text, const std::string& source);

// Reads and compiles a file.
CompiledConfiguration CompileConfigurationFile(const std::string& path);

}  // namespace sim
