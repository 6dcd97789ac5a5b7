// What the command line's tests read back of the machine after a line: the device tree read again
// from the top, a controller by its slot text, the labels of a simulated controller's logical
// drives, the first controller's encryption state and secrets, and the writes the simulated
// machine took (alone or after a console's transcript); and the encryption set-up the encryption
// tests start from.
//
// Thread-safety: the test thread, while no line runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The encryption state of the machine's first controller as it stands.
inline sim::EncryptionState EncryptionStateOf(sim::Machine& machine) {
    sim::EncryptionState state;
    machine.Inspect([&](const sim::Hardware& hw) { state = *hw.controllers[0]->encryption; });
    return state;
}

// The salted hash the controller kept is that of text in a field of that many bytes.
inline bool HoldsSecret(const std::optional<sim::PasswordHash>& kept, std::string_view text,
                        std::uint64_t salt, std::size_t field) {
    if (!kept) return false;
    const sim::PasswordHash expected = sim::PasswordHash::Of(text, salt, field);
    return kept->salt == expected.salt && kept->hash == expected.hash;
}

// The crypto officer's password set on the first controller, its first logical drive encrypted.
inline void SetOfficerWithEncryptedVolume(sim::Hardware& hw, std::string_view password) {
    hw.controllers[0]->encryption->SetPassword(0, password);
    sim::LogicalDrive& ld = hw.controllers[0]->logicalDrives.begin()->second;
    ld.encryptionFlags = static_cast<std::uint8_t>(ld.encryptionFlags | 0x01);
}

// The console's transcript, then "== commands" and the commands that changed the machine since
// mark (the golden form of a write's transcript).
template <class Console>
std::string TranscriptWithWrites(Console& console, std::uint64_t mark) {
    return console.Transcript() + "== commands\n" + StateChangesText(console.Machine(), mark);
}

}  // namespace kvt_test
