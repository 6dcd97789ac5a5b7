// A controller's enclosures: drive cages with their enclosure processors (SEPs, one or more per
// box, numbered after the drives), fans, power supplies and temperature, and the SAS expanders of
// the cages that have one (numbered after the SEPs).

#include <cstdint>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

bool Compiler::Enclosures(const json& j, const std::string& path, Controller& c,
                          std::uint8_t adapterNo, bool portsGiven, std::uint16_t& nextIndex) {
    const json* enclosures = r_.Array(j, path, "enclosures");
    if (!enclosures) return false;
    for (std::size_t i = 0; i < enclosures->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "enclosures"), i);
        const json& ej = (*enclosures)[i];
        Enclosure e;
        e.sep = true;
        e.model = "ZK BACKPLANE";
        e.firmware = "0.12";
        if (!r_.Object(ej, at,
                       {"port", "box", "bays", "sep", "fans", "model", "serial", "firmware",
                        "powerSupplies", "failedPowerSupplies", "temperature", "fanStatus",
                        "temperatureStatus", "expander", "seps", "ubm", "comment"}) ||
            !r_.Boolean(ej, at, "expander", e.expander) ||
            !r_.AsciiText(ej, at, "port", e.port, true, 8) ||
            !r_.Num(ej, at, "box", e.box, true, 0, 255) ||
            !r_.Num(ej, at, "bays", e.bays, true, 1, 255) || !r_.Boolean(ej, at, "sep", e.sep) ||
            !r_.Num(ej, at, "seps", e.sepCount, false, 1, 8) || !r_.Boolean(ej, at, "ubm", e.ubm) ||
            !r_.Num(ej, at, "fans", e.fans, false, 0, 16) ||
            !r_.AsciiText(ej, at, "model", e.model, false, 16) ||
            !r_.AsciiText(ej, at, "firmware", e.firmware, false, 4) ||
            !EnclosureHealth(ej, at, e)) {
            return false;
        }
        if (!UsePort(c, portsGiven, e.port, Reader::At(at, "port"))) return false;
        e.serial = Upper(c.id).substr(0, 6) + "E" + std::to_string(100 + i);
        if (!r_.AsciiText(ej, at, "serial", e.serial, false, 20)) return false;
        for (const Enclosure& other : c.enclosures) {
            if (other.port == e.port && other.box == e.box)
                return r_.Fail(
                    at, "enclosure " + e.port + ":" + std::to_string(e.box) + " is listed twice");
        }
        if (e.sep) {
            if (nextIndex + e.sepCount > c.maxPhysicalDrives)
                return r_.Fail(at, "no device index left for the enclosure's SEPs");
            e.sepIndex = nextIndex;
            nextIndex = static_cast<std::uint16_t>(nextIndex + e.sepCount);
            e.sasAddress = MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x8000 + i), 0x20);
        }
        c.enclosures.push_back(e);
    }
    return true;
}

// The enclosure's power supplies, temperature and the health its processor reports.
bool Compiler::EnclosureHealth(const json& j, const std::string& at, Enclosure& e) {
    std::string fan = "ok", temperature = "ok";
    if (!r_.Num(j, at, "powerSupplies", e.powerSupplies, false, 0, 8) ||
        !r_.Num(j, at, "failedPowerSupplies", e.failedPowerSupplies, false, 0, 8) ||
        !r_.Num(j, at, "temperature", e.temperature, false, 0, 100) ||
        !r_.Choice(j, at, "fanStatus", fan, {"ok", "degraded", "failed"}) ||
        !r_.Choice(j, at, "temperatureStatus", temperature, {"ok", "warning", "critical"})) {
        return false;
    }
    if (e.failedPowerSupplies > e.powerSupplies) {
        return r_.Fail(Reader::At(at, "failedPowerSupplies"),
                       "more than the enclosure's power supplies");
    }
    e.fanHealth = fan == "degraded" ? Enclosure::Health::Degraded
                  : fan == "failed" ? Enclosure::Health::Failed
                                    : Enclosure::Health::Ok;
    e.temperatureHealth = temperature == "warning"    ? Enclosure::Health::Degraded
                          : temperature == "critical" ? Enclosure::Health::Failed
                                                      : Enclosure::Health::Ok;
    return true;
}

// The cages' expanders, reported after the SEPs.
bool Compiler::CageExpanders(const std::string& path, Controller& c, std::uint8_t adapterNo,
                             std::uint16_t& nextIndex) {
    for (std::size_t i = 0; i < c.enclosures.size(); ++i) {
        Enclosure& e = c.enclosures[i];
        if (!e.expander) continue;
        const std::string at = Reader::At(Reader::At(path, "enclosures"), i);
        if (nextIndex >= c.maxPhysicalDrives)
            return r_.Fail(at, "no device index left for the enclosure's expander");
        e.expanderSasAddress =
            MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x8400 + i), 0x30);
        ReportedDevice d;
        d.kind = ReportedDevice::Kind::Expander;
        d.index = nextIndex++;
        d.sasAddress = e.expanderSasAddress;
        d.boxIndex = static_cast<std::uint8_t>(i);
        d.port = e.port;
        d.box = e.box;
        c.devices.push_back(d);
    }
    return true;
}

bool Compiler::DrivesFitTheirEnclosures(const std::string& path, const Controller& c) {
    for (const auto& d : c.drives) {
        for (const Enclosure& e : c.enclosures) {
            if (e.port == d->port && e.box == d->box && d->bay > e.bays) {
                return r_.Fail(Reader::At(path, "drives"),
                               "drive " + d->location + " is beyond the " + std::to_string(e.bays) +
                                   " bays of its enclosure");
            }
        }
    }
    return true;
}

}  // namespace sim::config
