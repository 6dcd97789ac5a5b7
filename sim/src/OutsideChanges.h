// Another program's changes to a running machine: a test appends lines to a file the machine
// watches (Machine::WatchOutsideChanges; kvt's machine the file KVT_SIM_OUTSIDE names), and before
// each I/O control the machine applies the lines appended since, as its controllers would hold
// them had another tool written them: no command of the library's passes, so none of its change
// counters moves, and the verify mode learns each as a change the controller made by itself. A
// line is one JSON object: {"controller": id} with "parameter" (a CONTROLLER_PARAMETERS field) and
// "value" (and "mask": only those bits), or "surfaceDelay" (tenths of a second), or "logicalDrive"
// (its number) with "label" or "spares" (locations, for every logical drive of its array). A line
// that cannot be applied is said on standard error and skipped. Thread-safety: one mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "sim/src/Model.h"

namespace sim {

class OutsideChanges {
public:
    explicit OutsideChanges(std::string file) : file_(std::move(file)) {}
    // Applies each complete line appended since the last call through modify (the machine's
    // change under its lock).
    void ApplyNew(const std::function<void(const std::function<void(Hardware&)>&)>& modify);

private:
    std::string file_;
    std::mutex mutex_;
    std::uint64_t consumed_ = 0;
};

// Applies one line to the machine's state: the error text when it cannot; changed gets the id of
// the controller it changed.
std::string ApplyOutsideChange(Hardware& hw, const std::string& line, std::string& changed);

}  // namespace sim
