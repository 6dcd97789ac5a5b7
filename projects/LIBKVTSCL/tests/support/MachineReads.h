// What the command line's tests read back of the machine after a line: the device tree read again
// from the top, a controller by its slot text, and the writes the simulated machine took.
//
// Thread-safety: the test thread, while no line runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"

namespace kvt_test {

// The device tree as it is now: the root reenumerated whole.
inline Common::shared_ptr<Core::Device> ReenumeratedRoot() {
    const Common::shared_ptr<Core::Device> root = Core::DeviceFactory().CreateRoot();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    return root;
}

// The array controller whose ATTR_NAME_SLOT is slot, after a reenumeration; empty when none.
inline Common::shared_ptr<Core::Device> ControllerInSlot(const std::string& slot) {
    Core::DeviceFinder finder(ReenumeratedRoot());
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    finder.AddAttribute("ATTR_NAME_SLOT", Core::AttributeValue(slot));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The BMIC writes of opcode the machine took since mark.
inline std::size_t BmicWritesSince(sim::Machine& machine, std::uint8_t opcode, std::uint64_t mark) {
    std::size_t n = 0;
    for (const auto& record : machine.Log().BmicSince(opcode, mark)) n += record.bmicWrite ? 1 : 0;
    return n;
}

}  // namespace kvt_test
