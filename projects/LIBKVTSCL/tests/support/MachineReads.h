// What the command line's tests read back of the machine after a line: the device tree read again
// from the top, a controller by its slot text, the labels of a simulated controller's logical
// drives, and the writes the simulated machine took (alone or after a console's transcript).
//
// Thread-safety: the test thread, while no line runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"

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

// The labels of the logical drives of the simulated controller in slot, in number order.
inline std::vector<std::string> VolumeLabelsInSlot(sim::Machine& machine, std::uint16_t slot) {
    std::vector<std::string> names;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            if (c->slot == slot)
                for (const auto& [number, ld] : c->logicalDrives) names.push_back(ld.label);
    });
    return names;
}

// The number of commands that changed the machine since mark.
inline std::size_t StateChangesSince(sim::Machine& machine, std::uint64_t mark) {
    return machine.Log().StateChangesSince(mark).size();
}

// The BMIC writes of opcode the machine took since mark.
inline std::size_t BmicWritesSince(sim::Machine& machine, std::uint8_t opcode, std::uint64_t mark) {
    std::size_t n = 0;
    for (const auto& record : machine.Log().BmicSince(opcode, mark)) n += record.bmicWrite ? 1 : 0;
    return n;
}

// The commands that changed the machine since mark, one line each as the log describes them
// (without the sequence number).
inline std::string StateChangesText(sim::Machine& machine, std::uint64_t mark) {
    std::string text;
    for (const sim::CommandRecord& record : machine.Log().StateChangesSince(mark)) {
        const std::string line = record.Describe();
        text += line.substr(line.find(' ') + 1) + "\n";
    }
    return text;
}

// The console's transcript, then "== commands" and the commands that changed the machine since
// mark (the golden form of a write's transcript).
template <class Console>
std::string TranscriptWithWrites(Console& console, std::uint64_t mark) {
    return console.Transcript() + "== commands\n" + StateChangesText(console.Machine(), mark);
}

}  // namespace kvt_test
