// Core::HoldsNothingBetweenRuns: the marker base of an operation class that keeps nothing of a
// device between its runs (no member a run leaves set; its arguments are cleared after each run).
// A reenumeration pass runs a read or discovery of such a class through one object of its thread,
// and a device lists the class's prototype for it until a lookup asks for the device's own object
// (Device::GetOperation): a tree of a thousand drives keeps no object of it on each.
//
// Thread-safety: a marker; nothing to guard.
#pragma once

namespace Core {

class HoldsNothingBetweenRuns {
public:
    virtual ~HoldsNothingBetweenRuns() = default;
};

}  // namespace Core
