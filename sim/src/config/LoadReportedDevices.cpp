// A controller's further reported devices (tape drives, expanders, external controllers, SEPs of
// no box, other device types) that its physical LUN report lists after the drives and SEPs, and a
// tape's inquiry identity and location.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

// Takes the entries in order and appends the accepted ones to c.devices; false comes back at the
// first entry refused, with the earlier ones already appended. The drives and SEPs must be loaded
// before this runs, because a device index is checked against them. nextIndex is carried on from
// the caller: it supplies the index where an entry states none, and is left above the indexes
// given here.
bool Compiler::Devices(const json& j, const std::string& path, Controller& c,
                       std::uint16_t& nextIndex) {
    const json* devices = r_.Array(j, path, "devices");
    if (!devices) return false;
    for (std::size_t i = 0; i < devices->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "devices"), i);
        const json& dj = (*devices)[i];
        ReportedDevice d;
        std::string kind;
        if (!r_.Object(dj, at,
                       {"kind", "index", "number", "type", "masked", "vendor", "model", "serial",
                        "firmware", "at", "sasAddress", "bootRecovery", "bootRecoverySupported",
                        "port", "boxIndex", "naa", "tbm", "comment"}) ||
            !r_.Choice(dj, at, "kind", kind, {"tape", "expander", "controller", "sep", "other"})) {
            return false;
        }
        // This test has to come before the mapping below. The last branch there turns whatever is
        // left, an empty string too, into Other, so an entry without a kind would pass for a
        // device of another type.
        if (kind.empty())
            return r_.Fail(Reader::At(at, "kind"),
                           "missing (tape, expander, controller, sep, other)");
        d.kind = kind == "tape"         ? ReportedDevice::Kind::Tape
                 : kind == "expander"   ? ReportedDevice::Kind::Expander
                 : kind == "controller" ? ReportedDevice::Kind::ExternalController
                 : kind == "sep"        ? ReportedDevice::Kind::Sep
                                        : ReportedDevice::Kind::Other;
        // The type byte reaches the physical LUN report for the kind Other; for the four remaining
        // kinds ReportLuns puts a fixed type in its place.
        if (!r_.Num(dj, at, "number", d.number, false, 0, 255) ||
            !r_.Num(dj, at, "type", d.deviceType, false, 0, 255) ||
            !r_.Boolean(dj, at, "masked", d.masked)) {
            return false;
        }
        if (d.kind != ReportedDevice::Kind::ExternalController) {
            // An external controller is addressed by its entry number, not by a device index.
            d.index = nextIndex;
            // The upper limit follows from PhysicalDeviceLun, which puts (index >> 8) + 1 into one
            // byte: 0xFEFF gives bus 0xFF, while 0xFF00 would wrap to bus 0.
            if (!r_.Num(dj, at, "index", d.index, false, 0, 0xFEFF)) return false;
            if (c.DriveByIndex(d.index) || c.SepByIndex(d.index))
                return r_.Fail(Reader::At(at, "index"), "index used by a drive or SEP");
            // External controllers are passed over, since their index field is not assigned here
            // and could match a real index by chance.
            for (const ReportedDevice& other : c.devices) {
                if (other.kind != ReportedDevice::Kind::ExternalController &&
                    other.index == d.index) {
                    return r_.Fail(Reader::At(at, "index"), "index used by another device");
                }
            }
            // The counter does not go back: at 20, an entry with index 40 raises it to 41, while
            // an entry with index 5 leaves it at 20.
            nextIndex = static_cast<std::uint16_t>(std::max<int>(nextIndex, d.index + 1));
        }
        if (d.kind == ReportedDevice::Kind::ExternalController) {
            if (!ExternalControllerIdentity(dj, at, d)) return false;
        } else {
            // The key list given to Object is the union over the kinds, so keys that belong to
            // another kind have to be refused one by one here and in TapeIdentity.
            for (const char* key : {"port", "boxIndex", "naa", "tbm"}) {
                if (r_.Has(dj, key))
                    return r_.Fail(Reader::At(at, key), "only an external controller takes it");
            }
            if (!TapeIdentity(dj, at, c, d)) return false;
        }
        // A SEP of no box: its own SAS address.
        if (d.kind == ReportedDevice::Kind::Sep)
            d.sasAddress = MakeSasAddress(static_cast<std::uint8_t>(hw_->controllers.size() + 1),
                                          static_cast<std::uint16_t>(0x8C00 + d.index), 0x20);
        c.devices.push_back(d);
    }
    return true;
}

// A tape's inquiry identity and location (only tapes take them).
bool Compiler::TapeIdentity(const json& dj, const std::string& at, const Controller& c,
                            ReportedDevice& d) {
    // Runs for the kinds other than an external controller: a non-tape is only checked for keys it
    // may not have and leaves with d unchanged.
    const bool tape = d.kind == ReportedDevice::Kind::Tape;
    for (const char* key : {"vendor", "model", "serial", "firmware", "at", "sasAddress",
                            "bootRecovery", "bootRecoverySupported"}) {
        if (!tape && r_.Has(dj, key)) return r_.Fail(Reader::At(at, key), "only a tape takes it");
    }
    if (!tape) return true;
    // The defaults go in before the reads, so that a key left out keeps them.
    d.vendor = "ZEKTRA";
    d.model = "ZL TAPE 9";
    d.firmware = "T100";
    // Adding 10000 and dropping the first digit pads the index to four digits: the id "ctrl01"
    // with index 7 gives 10007, then "0007", so the serial number reads "CTRL01T0007".
    d.serial = Upper(c.id).substr(0, 6) + "T" + std::to_string(10000 + d.index).substr(1);
    if (!r_.AsciiText(dj, at, "vendor", d.vendor, false, 8) ||
        !r_.AsciiText(dj, at, "model", d.model, false, 16) ||
        !r_.AsciiText(dj, at, "serial", d.serial, false, 20) ||
        !r_.AsciiText(dj, at, "firmware", d.firmware, false, 4) ||
        !r_.Boolean(dj, at, "bootRecovery", d.bootRecovery) ||
        !r_.Boolean(dj, at, "bootRecoverySupported", d.bootRecoverySupported)) {
        return false;
    }
    // A tape in boot-recovery mode can also leave it.
    d.bootRecoverySupported = d.bootRecoverySupported || d.bootRecovery;
    std::string location;
    if (!r_.Text(dj, at, "at", location, false, 32)) return false;
    if (!location.empty()) {
        Drive where;
        if (!ParseBay(location, where))
            return r_.Fail(Reader::At(at, "at"),
                           "expected \"<port>:<box>:<bay>\" such as \"1I:1:3\"");
        d.port = where.port;
        d.box = where.box;
        d.bay = where.bay;
    }
    // The generated address is placed first and the configured one is parsed over it further down,
    // so a tape without "sasAddress" still has a name of its own.
    if (std::all_of(d.sasAddress.begin(), d.sasAddress.end(),
                    [](std::uint8_t b) { return b == 0; })) {
        d.sasAddress = MakeSasAddress(static_cast<std::uint8_t>(hw_->controllers.size() + 1),
                                      static_cast<std::uint16_t>(0x8800 + d.index), 0x10);
    }
    std::string sas;
    if (!r_.Text(dj, at, "sasAddress", sas, false)) return false;
    if (!sas.empty() && !ParseSasAddress(sas, d.sasAddress))
        return r_.Fail(Reader::At(at, "sasAddress"), "expected 16 hexadecimal digits");
    return true;
}

// An external controller's identity: vendor, model, firmware, connector ("port", two characters,
// blanks and "??" allowed), WWID ("sasAddress"), remote enclosure box ("boxIndex", 0-63), the NAA
// names of its VPD 83h page ("naa", 16 hexadecimal digits each) and a vendor-specific designator
// carrying an address ("tbm", "a.b.c.d" in its bytes 16-19).
bool Compiler::ExternalControllerIdentity(const json& dj, const std::string& at,
                                          ReportedDevice& d) {
    // "sasAddress" is missing from this list because an external controller takes it too, as its
    // WWID.
    for (const char* key : {"serial", "at", "bootRecovery", "bootRecoverySupported"}) {
        if (r_.Has(dj, key)) return r_.Fail(Reader::At(at, key), "only a tape takes it");
    }
    d.vendor = "ZKT";
    d.model = "ZK EXT ARRAY";
    d.firmware = "1.00";
    std::string sas, tbm;
    if (!r_.AsciiText(dj, at, "vendor", d.vendor, false, 8) ||
        !r_.AsciiText(dj, at, "model", d.model, false, 16) ||
        !r_.AsciiText(dj, at, "firmware", d.firmware, false, 8) ||
        !r_.Text(dj, at, "port", d.port, false, 2) ||
        !r_.Num(dj, at, "boxIndex", d.remoteBox, false, 0, 63) ||
        !r_.Text(dj, at, "sasAddress", sas, false) || !r_.Text(dj, at, "tbm", tbm, false)) {
        return false;
    }
    if (!sas.empty() && !ParseSasAddress(sas, d.sasAddress))
        return r_.Fail(Reader::At(at, "sasAddress"), "expected 16 hexadecimal digits");
    const json* naa = r_.Array(dj, at, "naa");
    if (!naa) return false;
    for (std::size_t i = 0; i < naa->size(); ++i) {
        Bytes8 name{};
        // The type test must stay in front: reading a string out of a JSON number or object
        // throws, while this way it ends in the message for the element at fault.
        if (!(*naa)[i].is_string() || !ParseSasAddress((*naa)[i].get<std::string>(), name))
            return r_.Fail(Reader::At(Reader::At(at, "naa"), i), "expected 16 hexadecimal digits");
        d.naaDesignators.push_back(name);
    }
    if (!tbm.empty()) {
        unsigned a = 0, b = 0, c = 0, e = 0;
        char end = 0;
        if (std::sscanf(tbm.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &e, &end) != 4 || a > 255 ||
            b > 255 || c > 255 || e > 255)
            return r_.Fail(Reader::At(at, "tbm"), "expected \"a.b.c.d\" of numbers 0-255");
        d.vendorDesignator.assign(20, 0);
        const std::string tag = "ZKT TBM";
        std::copy(tag.begin(), tag.end(), d.vendorDesignator.begin());
        d.vendorDesignator[16] = static_cast<std::uint8_t>(a);
        d.vendorDesignator[17] = static_cast<std::uint8_t>(b);
        d.vendorDesignator[18] = static_cast<std::uint8_t>(c);
        d.vendorDesignator[19] = static_cast<std::uint8_t>(e);
    }
    // The one path has box 0 and is not failed. Without a port there is no path, and
    // EncodeIdentifyExternalController then reports an empty path map.
    if (!d.port.empty()) d.paths.push_back(DevicePath{d.port, 0, false});
    return true;
}

}  // namespace sim::config
