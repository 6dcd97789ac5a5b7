#include "sim/src/os/Smbios.h"

#include <algorithm>
#include <string>

#include "COMMON/src/ByteOrder.h"

namespace sim {

namespace {

// One structure: its formatted area (type, length, handle first) and its strings.
class Structure {
public:
    Structure(std::uint8_t type, std::uint8_t length, std::uint16_t handle) : area_(length, 0) {
        area_[0] = type;
        area_[1] = length;
        Common::PutLe16(area_, 2, handle);
    }
    void Byte(std::size_t at, std::uint8_t value) {
        if (at < area_.size()) area_[at] = value;
    }
    void Word(std::size_t at, std::uint16_t value) { Common::PutLe16(area_, at, value); }
    // Adds the text to the string set and puts its number at `at` (0 for an empty text).
    void String(std::size_t at, const std::string& text) {
        if (text.empty()) return Byte(at, 0);
        strings_.push_back(text);
        Byte(at, static_cast<std::uint8_t>(strings_.size()));
    }
    void AppendTo(std::vector<std::uint8_t>& out) const {
        out.insert(out.end(), area_.begin(), area_.end());
        for (const std::string& s : strings_) {
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        }
        if (strings_.empty()) out.push_back(0);
        out.push_back(0);
    }

private:
    std::vector<std::uint8_t> area_;
    std::vector<std::string> strings_;
};

// The slots the firmware lists when the configuration names none: one per adapter with a slot.
std::vector<SmbiosSlot> DefaultSlots(const Hardware& hw) {
    std::vector<SmbiosSlot> slots;
    auto add = [&](std::uint16_t slot, const PciIdentity& pci) {
        if (slot == 0) return;
        SmbiosSlot s;
        s.designation = "PCIe Slot " + std::to_string(slot);
        s.id = slot;
        s.segment = pci.segment;
        s.bus = pci.bus;
        s.deviceFunction = static_cast<std::uint8_t>((pci.deviceNumber << 3) | (pci.function & 7));
        slots.push_back(s);
    };
    for (const auto& c : hw.controllers) add(c->slot, c->pci);
    for (const auto& h : hw.hbas) add(h->slot, h->pci);
    for (const auto& n : hw.nvme) add(n->slot, n->pci);
    return slots;
}

}  // namespace

std::vector<std::uint8_t> EncodeSmbiosTable(const Hardware& hw) {
    const SmbiosInfo& info = hw.smbios;
    if (!info.present) return {};
    std::vector<std::uint8_t> table;
    std::uint16_t handle = 0;

    Structure bios(0, 0x18, handle++);
    bios.String(0x04, info.biosVendor);
    bios.String(0x05, info.biosVersion);
    bios.Word(0x06, 0xF000);
    bios.String(0x08, info.biosDate);
    bios.Byte(0x09, 0xFF);
    bios.AppendTo(table);

    Structure system(1, info.legacySystemInfo ? 0x19 : 0x1B, handle++);
    system.String(0x04, info.manufacturer);
    system.String(0x05, info.product);
    system.String(0x06, info.version);
    system.String(0x07, info.serial);
    system.Byte(0x18, 0x06);  // wake-up type: power switch
    if (!info.legacySystemInfo) {
        system.String(0x19, info.sku);
        system.String(0x1A, info.family);
    }
    system.AppendTo(table);

    for (std::uint8_t p = 0; p < info.processors; ++p) {
        Structure cpu(4, 0x1A, handle++);
        cpu.String(0x04, "Proc " + std::to_string(p + 1));
        cpu.Byte(0x05, 0x03);  // central processor
        cpu.AppendTo(table);
    }

    for (const SmbiosSlot& s : info.slotsConfigured ? info.slots : DefaultSlots(hw)) {
        Structure slot(9, 0x11, handle++);
        slot.String(0x04, s.designation);
        slot.Byte(0x05, s.type);
        slot.Byte(0x06, 0x0A);  // x8
        slot.Byte(0x07, s.usage);
        slot.Byte(0x08, 0x04);  // long
        slot.Word(0x09, s.id);
        slot.Byte(0x0B, 0x04);  // 3.3 V
        slot.Word(0x0D, s.segment);
        slot.Byte(0x0F, s.bus);
        slot.Byte(0x10, s.deviceFunction);
        slot.AppendTo(table);
    }

    while (table.size() + 8 < info.fillerBytes) {
        Structure oem(0xC0, 0x10, handle++);
        oem.String(0x04, std::string(200, 'F'));
        oem.AppendTo(table);
    }

    Structure end(127, 4, handle++);
    end.AppendTo(table);

    // The table is copied into a block sized for both, not inserted after the 8-byte header: GCC 12
    // at -O2 takes the insert's move into an 8-byte vector for a write past its end.
    const auto length = static_cast<std::uint32_t>(table.size());
    std::vector<std::uint8_t> block(8 + table.size(), 0);
    block[1] = info.major;
    block[2] = info.minor;
    Common::PutLe32(block, 4, length);
    std::copy(table.begin(), table.end(), block.begin() + 8);
    return block;
}

}  // namespace sim
