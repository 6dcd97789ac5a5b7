// The firmware tables of the configuration: the system ROM's IPL table (a plain machine's when the
// configuration names none) and the SMBIOS table.

#include <cstdint>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

// Fills the two firmware tables of hw_ from their optional sections of the configuration root. Rom
// falls back to a built-in boot list that points at the first controller, so hw_->controllers must
// be filled before it runs. Smbios leaves hw_->smbios as it stands when its section is absent and
// otherwise overwrites just the fields that are given. Both write straight into hw_, so a false
// return can leave the fields read up to then already changed.
bool Compiler::Rom(const json& root) {
    if (!r_.Has(root, "rom")) {
        // A plain machine: diskette, optical drive, the first controller's disks, USB, network
        // boot.
        std::uint8_t bus = 0, dev = 0, fn = 0;
        // The hard disk entry carries the PCI address of the first controller in the list. Without
        // a controller it stays in the list with address 0/0/0.
        if (!hw_->controllers.empty()) {
            bus = hw_->controllers.front()->pci.bus;
            dev = hw_->controllers.front()->pci.deviceNumber;
            fn = hw_->controllers.front()->pci.function;
        }
        hw_->ipl = {{0x0001, 0, 0, 0, "Diskette Drive (A:)"},
                    {0x0003, 0, 0, 0, "CD-ROM/DVD"},
                    {0x0002, bus, dev, fn, "Hard Drive C: (see Boot Controller Order)"},
                    {0x0005, 0, 0, 0, "USB Drive Key"},
                    {0x0006, 2, 0, 0, "Embedded NIC Port 1 PXE"}};
        return true;
    }
    const std::string at = "/rom";
    const json& rj = root["rom"];
    if (!r_.Object(rj, at, {"ipl", "signature", "comment"}) ||
        !r_.Boolean(rj, at, "signature", hw_->iplSignature)) {
        return false;
    }
    // The built-in list is not mixed with a configured one: once "rom" is present, the table gets
    // only the entries listed here, in their order, and an empty list adds none.
    const json* ipl = r_.Array(rj, at, "ipl");
    if (!ipl) return false;
    if (ipl->size() > 64) return r_.Fail(Reader::At(at, "ipl"), "at most 64 entries");
    for (std::size_t i = 0; i < ipl->size(); ++i) {
        const std::string eat = Reader::At(Reader::At(at, "ipl"), i);
        const json& ej = (*ipl)[i];
        IplEntry e;
        // Only the type is required; the other fields keep the defaults of IplEntry when they are
        // left out.
        if (!r_.Object(ej, eat, {"type", "bus", "device", "function", "description"}) ||
            !r_.Num(ej, eat, "type", e.type, true, 0, 0xFFFF) ||
            !r_.Num(ej, eat, "bus", e.bus, false, 0, 255) ||
            !r_.Num(ej, eat, "device", e.device, false, 0, 31) ||
            !r_.Num(ej, eat, "function", e.function, false, 0, 3) ||
            !r_.Text(ej, eat, "description", e.description, false, 64)) {
            return false;
        }
        hw_->ipl.push_back(e);
    }
    return true;
}

// Reads the section in steps: the plain fields, the version pair, then the optional "bios",
// "system" and "slots" parts. Each part is checked for unknown keys on its own.
bool Compiler::Smbios(const json& root) {
    if (!r_.Has(root, "smbios")) return true;
    const std::string at = "/smbios";
    const json& sj = root["smbios"];
    SmbiosInfo& info = hw_->smbios;
    std::string version;
    if (!r_.Object(sj, at,
                   {"present", "version", "bios", "system", "processors", "slots", "fillerBytes",
                    "comment"}) ||
        !r_.Boolean(sj, at, "present", info.present) ||
        !r_.Text(sj, at, "version", version, false, 7) ||
        !r_.Num(sj, at, "processors", info.processors, false, 0, 64) ||
        !r_.Num(sj, at, "fillerBytes", info.fillerBytes, false, 0, 1u << 20)) {
        return false;
    }
    if (!version.empty()) {
        const std::size_t dot = version.find('.');
        // The halves are parsed into 64-bit numbers and range checked before they are narrowed to
        // bytes; narrowing first would turn 256 into 0 and let it pass. "3.2" has its dot at
        // position 1 and gives major 3 and minor 2.
        std::uint64_t major = 0, minor = 0;
        if (dot == std::string::npos || !Reader::ParseNumber(version.substr(0, dot), major) ||
            !Reader::ParseNumber(version.substr(dot + 1), minor) || major > 255 || minor > 255) {
            return r_.Fail(Reader::At(at, "version"),
                           "expected \"<major>.<minor>\" such as \"3.2\"");
        }
        info.major = static_cast<std::uint8_t>(major);
        info.minor = static_cast<std::uint8_t>(minor);
    }
    if (r_.Has(sj, "bios")) {
        const std::string bat = Reader::At(at, "bios");
        const json& bj = sj["bios"];
        if (!r_.Object(bj, bat, {"vendor", "version", "date"}) ||
            !r_.Text(bj, bat, "vendor", info.biosVendor, false, 64) ||
            !r_.Text(bj, bat, "version", info.biosVersion, false, 64) ||
            !r_.Text(bj, bat, "date", info.biosDate, false, 64)) {
            return false;
        }
    }
    if (r_.Has(sj, "system")) {
        const std::string sat = Reader::At(at, "system");
        const json& yj = sj["system"];
        if (!r_.Object(
                yj, sat,
                {"manufacturer", "product", "version", "serial", "sku", "family", "legacy"}) ||
            !r_.Text(yj, sat, "manufacturer", info.manufacturer, false, 64) ||
            !r_.Text(yj, sat, "product", info.product, false, 64) ||
            !r_.Text(yj, sat, "version", info.version, false, 64) ||
            !r_.Text(yj, sat, "serial", info.serial, false, 64) ||
            !r_.Text(yj, sat, "sku", info.sku, false, 64) ||
            !r_.Text(yj, sat, "family", info.family, false, 64) ||
            !r_.Boolean(yj, sat, "legacy", info.legacySystemInfo)) {
            return false;
        }
    }
    // The early return leaves slotsConfigured untouched, so a configuration without "slots" stays
    // distinct from one with an empty list, which sets the flag and adds no slot.
    if (!r_.Has(sj, "slots")) return true;
    const json* slots = r_.Array(sj, at, "slots");
    if (!slots) return false;
    if (slots->size() > 200) return r_.Fail(Reader::At(at, "slots"), "at most 200 slots");
    info.slotsConfigured = true;
    for (std::size_t i = 0; i < slots->size(); ++i) {
        const std::string sat = Reader::At(Reader::At(at, "slots"), i);
        const json& slot = (*slots)[i];
        SmbiosSlot s;
        // Device and function have no fields of their own in SmbiosSlot, so they are read into
        // locals and packed below.
        std::uint8_t device = 0, function = 0;
        if (!r_.Object(
                slot, sat,
                {"designation", "type", "usage", "id", "segment", "bus", "device", "function"}) ||
            !r_.Text(slot, sat, "designation", s.designation, false, 64) ||
            !r_.Num(slot, sat, "type", s.type, false, 0, 255) ||
            !r_.Num(slot, sat, "usage", s.usage, false, 0, 255) ||
            !r_.Num(slot, sat, "id", s.id, false, 0, 0xFFFF) ||
            !r_.Num(slot, sat, "segment", s.segment, false, 0, 0xFFFF) ||
            !r_.Num(slot, sat, "bus", s.bus, false, 0, 255) ||
            !r_.Num(slot, sat, "device", device, false, 0, 31) ||
            !r_.Num(slot, sat, "function", function, false, 0, 7)) {
            return false;
        }
        // The device number takes the upper five bits and the function the lower three: device 5,
        // function 2 gives 40 + 2 = 42 (0x2A). The ranges above keep the result within a byte, as
        // 31 and 7 give 255.
        s.deviceFunction = static_cast<std::uint8_t>((device << 3) | function);
        info.slots.push_back(s);
    }
    return true;
}

}  // namespace sim::config
