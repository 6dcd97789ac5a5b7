// What every adapter of the configuration shares: its id (unique over all adapters), its PCI
// identity and address, its driver, the state the status query answers and dotted versions.

#include <cstdint>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

// The id is checked before it enters ids_, the set this compiler keeps across adapters, so a
// malformed id is not recorded. insert().second is false when the name is already there, which
// makes the second adapter using it the one that fails.
bool Compiler::AdapterId(const json& j, const std::string& path, std::string& id) {
    if (!r_.Text(j, path, "id", id, true, 32)) return false;
    if (!ValidId(id))
        return r_.Fail(Reader::At(path, "id"), "use 1-32 letters, digits, '-' or '_'");
    if (!ids_.insert(id).second)
        return r_.Fail(Reader::At(path, "id"), "\"" + id + "\" is used by another adapter");
    return true;
}

// Without a "pci" object this fails only if the caller requires one; otherwise pci keeps the
// values it came with.
bool Compiler::Pci(const json& j, const std::string& path, PciIdentity& pci, bool required) {
    if (!r_.Has(j, "pci")) return required ? r_.Fail(Reader::At(path, "pci"), "missing") : true;
    const json& p = j["pci"];
    const std::string at = Reader::At(path, "pci");
    if (!r_.Object(p, at, {"vendor", "device", "subvendor", "subdevice", "address"})) return false;
    // The vendor range leaves out 0xFFFF, which on PCI is what a read of an absent device returns.
    // Subsystem ids may be omitted and then keep their defaults.
    if (!r_.Num(p, at, "vendor", pci.vendor, true, 1, 0xFFFE) ||
        !r_.Num(p, at, "device", pci.device, true, 0, 0xFFFF) ||
        !r_.Num(p, at, "subvendor", pci.subvendor, false, 0, 0xFFFF) ||
        !r_.Num(p, at, "subdevice", pci.subdevice, false, 0, 0xFFFF)) {
        return false;
    }
    std::string address;
    if (!r_.Text(p, at, "address", address, false)) return false;
    if (!address.empty()) {
        // "SSSS:BB:DD.F" in hexadecimal.
        std::uint64_t seg = 0, bus = 0, dev = 0, fn = 0;
        // The length and separators are tested first, so the substr calls stay inside the text.
        // The added "0x" makes ParseNumber read hexadecimal: "0000:3B:1F.2" gives segment 0, bus
        // 59, device 31, function 2. Device and function are held to PCI's 5 and 3 bits.
        const bool ok = address.size() == 12 && address[4] == ':' && address[7] == ':' &&
                        address[10] == '.' &&
                        Reader::ParseNumber("0x" + address.substr(0, 4), seg) &&
                        Reader::ParseNumber("0x" + address.substr(5, 2), bus) &&
                        Reader::ParseNumber("0x" + address.substr(8, 2), dev) &&
                        Reader::ParseNumber("0x" + address.substr(11, 1), fn) && dev < 32 && fn < 8;
        if (!ok)
            return r_.Fail(Reader::At(at, "address"), "expected \"SSSS:BB:DD.F\" (hexadecimal)");
        pci.segment = static_cast<std::uint16_t>(seg);
        pci.bus = static_cast<std::uint8_t>(bus);
        pci.deviceNumber = static_cast<std::uint8_t>(dev);
        pci.function = static_cast<std::uint8_t>(fn);
    }
    return true;
}

bool Compiler::Driver(const json& j, const std::string& path, DriverInfo& d, const char* service,
                      const char* name, const char* version) {
    // The caller's defaults are assigned first and fileVersion is emptied, so each key of "driver"
    // replaces just its own text and an absent object leaves the defaults.
    d = DriverInfo{service, name, version, ""};
    if (!r_.Has(j, "driver")) return true;
    const std::string at = Reader::At(path, "driver");
    const json& v = j["driver"];
    if (!r_.Object(v, at, {"service", "name", "version", "fileVersion"})) return false;
    if (!r_.Text(v, at, "fileVersion", d.fileVersion, false, 64)) return false;
    if (!r_.Text(v, at, "service", d.service, false, 64) ||
        !r_.Text(v, at, "name", d.name, false, 64) ||
        !r_.Text(v, at, "version", d.version, false, 64)) {
        return false;
    }
    return true;
}

bool Compiler::State(const json& j, const std::string& path, AdapterState& state) {
    if (!r_.Has(j, "state")) return true;
    const std::string at = Reader::At(path, "state");
    const json& v = j["state"];
    // A "state" object without "status" counts as "ok" and sets 1, whereas without the object the
    // caller's state is left alone.
    std::string status = "ok";
    if (!r_.Object(v, at, {"status", "failureCode"}) ||
        !r_.Choice(v, at, "status", status, {"ok", "failed", "offline", "poweroff", "unknown"}) ||
        !r_.Num(v, at, "failureCode", state.failureCode, false, 0, 0xFFFF)) {
        return false;
    }
    state.status = status == "ok"         ? 1
                   : status == "failed"   ? 2
                   : status == "offline"  ? 3
                   : status == "poweroff" ? 4
                                          : 0;
    return true;
}

bool Compiler::Version(const json& j, const std::string& path, const char* key,
                       std::uint16_t (&out)[4]) {
    std::string text;
    if (!r_.Text(j, path, key, text, false, 32)) return false;
    if (text.empty()) return true;
    std::uint64_t parts[4] = {};
    std::size_t n = 0, start = 0;
    while (n < 4) {
        const std::size_t dot = text.find('.', start);
        const std::string part =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // An empty part, a part that is not a number or one above 65535 ends the loop with n below
        // 4, which the check after it turns into the error: "2.10" stops at n = 2.
        if (!Reader::ParseNumber(part, parts[n]) || parts[n] > 0xFFFF) break;
        ++n;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (n != 4 || text.find('.', start) != std::string::npos) {
        return r_.Fail(Reader::At(path, key), "expected four dotted numbers such as \"2.10.0.4\"");
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint16_t>(parts[i]);
    return true;
}

}  // namespace sim::config
